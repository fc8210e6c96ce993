/*
 * Judges the signatures of a signature file against the signed file beside it. Load reads the
 * whole file, keeps the recorded name and the signature blocks, and then has Judge rate each
 * block. Judge finds the signer's keys in the block's own chain, lets CheckSignedName pick the
 * file and a first status, and then checks the contents, which can change that status. The name
 * and label must be set before any block is judged.
 */
#include "desktop/SignatureVerify.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "desktop/SignatureFormat.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_regular_file(path, ignored);
}

// The last component of a recorded name, whichever separator it was written with; "" when that leaves
// nothing that names a file.
std::string LastComponent(std::string_view name) {
  // A name recorded as "C:\docs\a.txt" gives "a.txt", so the file is looked for beside the
  // signature and not along a recorded path.
  const std::size_t cut = name.find_last_of("/\\");
  const std::string_view leaf = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return {};
  return std::string(leaf);
}

const TKeyBlockLines* BlockOfKey(const std::vector<TKeyBlockLines>& blocks, const std::string& key_id) {
  const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const TKeyBlockLines& block) {
    // The size test lets callers index the owner, key ID and public key lines without checks of
    // their own. The result points into the given blocks and is good only while they are
    // unchanged.
    return block.size() > KeyBlockLine::PublicKey && block[KeyBlockLine::KeyId] == key_id;
  });
  return found == blocks.end() ? nullptr : &*found;
}

}  // namespace

bool TSignatureCheck::Load(const std::string& signature_file) {
  // Clears the results of an earlier load, the chosen file included, so that one object can check
  // several files in turn.
  signatures_.clear();
  recorded_name_.clear();
  label_.clear();
  chosen_file_.clear();
  std::size_t names = 0;
  std::vector<std::vector<std::string>> blocks;
  try {
    TSignatureLineReader reader(signature_file);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
      const int kind = TDesktopFileSet::ReadSignatureBlock(reader, lines);
      if (kind == 1) {
        for (const std::string& line : lines) {
          const std::size_t at = line.find(kFilenameTag);
          if (at == std::string::npos) continue;
          // When several names are recorded the last one counts.
          recorded_name_ =
              std::string(TrimBlanks(std::string_view(line).substr(at + sizeof kFilenameTag - 1)));
          ++names;
        }
      } else if (kind == 2) {
        if (blocks.size() >= kMaxSignaturesPerFile)
          throw ESignatureFile("The signature file holds too many signatures");
        blocks.push_back(std::move(lines));
      }
    }
    // Judged after the whole file is read, so an info block after a signature still names the file.
    label_ = LastComponent(recorded_name_);
    for (const auto& block : blocks) signatures_.push_back(Judge(block, signature_file));
  } catch (const std::exception&) {
    signatures_.clear();
    return false;
  }
  // A file needs at least one name line and one signature to count as loaded.
  if (names == 0 || blocks.empty()) {
    signatures_.clear();
    return false;
  }
  return true;
}

// Tries two names, the recorded one and the ".twx" file's own. The signature is checked over the
// whole recorded name, while the file is sought by its last component. For example, "a.txt" and
// its ".twx" both renamed to "b.txt" and "b.txt.twx": the recorded name verifies but its file is
// gone, "b.txt" exists, so the result is ssFileTampered with "b.txt".
int TSignatureCheck::CheckSignedName(const std::string& name_key, const std::string& name_signature,
                                     const std::string& signature_file, std::string& signed_file) const {
  const fs::path folder = fs::path(signature_file).parent_path();
  const auto beside = [&](const std::string& name) {
    return name.empty() ? std::string() : (folder / name).string();
  };
  // The ".twx" file's own name without its last extension: the name it was made for.
  const std::string base_name = fs::path(signature_file).stem().string();
  const std::string recorded_file = beside(label_);
  const std::string base_file = beside(base_name);
  const auto signs = [&](const std::string& name) {
    return !name.empty() && TDesktopFileSet::VerifyBuffer(Bytes(name), name_key, name_signature);
  };
  const bool recorded_ok = signs(recorded_name_);
  const bool base_ok = signs(base_name);
  if (recorded_ok && IsFile(recorded_file)) {
    signed_file = recorded_file;
    return ssValid;
  }
  // The info block was changed, or the file was renamed together with its ".twx".
  if (base_ok || (recorded_ok && IsFile(base_file))) {
    signed_file = base_file;
    return ssFileTampered;
  }
  // The name verifies but neither file is there. The status is provisional: Judge finds no file at
  // this path and replaces it with ssNameChanged.
  if (recorded_ok) {
    signed_file = recorded_file;
    return ssValid;
  }
  // Neither name verifies, yet a file is still picked so that Judge can check its contents.
  signed_file = IsFile(recorded_file) ? recorded_file : base_file;
  return ssNameChanged;
}

TSignatureInfo TSignatureCheck::Judge(const std::vector<std::string>& lines,
                                      const std::string& signature_file) {
  TSignatureInfo info;
  std::vector<std::string> values;
  if (!TDesktopFileSet::ParseSignatureBlock(lines, info.Chain, info.Time, values)) {
    info.Status = ssContentsChanged;
    // The chain is checked even for a block that does not parse, so the dialogs can report both
    // faults.
    info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
    return info;
  }
  info.ChainBreak = TDesktopFileSet::VerifyKeyChain(info.Chain);
  // The values are, in order, the name's signature, the ID of its key, the contents' signature and
  // the ID of its key.
  const TKeyBlockLines* name_block = BlockOfKey(info.Chain, values[1]);
  const TKeyBlockLines* contents_block = BlockOfKey(info.Chain, values[3]);
  if (contents_block) {
    // The signer shown is the owner of the key for the contents, even if the name was signed with
    // another key.
    info.Signer = (*contents_block)[KeyBlockLine::Owner];
    info.Reference = info.Signer + "/" + (*contents_block)[KeyBlockLine::KeyId];
  }
  // Without the signer's keys nothing about the contents is known.
  if (!name_block || !contents_block) {
    info.Status = ssContentsChanged;
    return info;
  }
  std::string signed_file;
  info.Status =
      CheckSignedName((*name_block)[KeyBlockLine::PublicKey], values[0], signature_file, signed_file);
  const std::string& contents_key = (*contents_block)[KeyBlockLine::PublicKey];
  if (IsFile(signed_file)) {
    // Failed contents outweigh whatever the name check found; when they verify, its status stands.
    // A chain break is kept in ChainBreak and does not alter the status.
    if (!files_.VerifyFile(signed_file, contents_key, values[2])) info.Status = ssContentsChanged;
    return info;
  }
  info.Status = ssNameChanged;
  // The answer is kept, so one file chosen by the user serves the remaining signatures too. An
  // empty answer is not remembered, and the next signature that gets here asks again.
  if (chosen_file_.empty() && SpecifyFile) chosen_file_ = SpecifyFile(signature_file);
  // A chosen file can only worsen the result: if its contents verify, the status remains
  // ssNameChanged and does not become ssValid.
  if (!chosen_file_.empty() && !files_.VerifyFile(chosen_file_, contents_key, values[2]))
    info.Status = ssContentsChanged;
  return info;
}

}  // namespace tesser
