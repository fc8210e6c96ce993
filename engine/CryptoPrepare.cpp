/*
 * Readies a message for encryption: PrepareMail makes sure of the logon, digests the message and
 * then writes it to the prepared stream, packed or plain. The digest therefore covers the original
 * bytes, not the container. CompressStream chooses the form from the user's options and the first
 * bytes, and reports through the shared Progress fields.
 */
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/SpisContainer.h"
#include "engine/SpisStream.h"

namespace tesser {
namespace {

constexpr std::size_t kDigestChunk = 64 * 1024;

// What the container saved, in whole percent of the original; never below 0, and 0 for nothing.
int SavedPercent(std::size_t container_size, std::size_t original_size) {
  if (original_size == 0) return 0;
  // Rounded down, so the saving rounds up: 995 of 1000 bytes keeps 99 and saves 1, while 1200 of
  // 1000 keeps 120 and counts as 0.
  const std::uint64_t kept = 100 * static_cast<std::uint64_t>(container_size) / original_size;
  return kept >= 100 ? 0 : static_cast<int>(100 - kept);
}

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

TTesserCrypto::TMessageDigest TTesserCrypto::DigestStream(Stream& stream) {
  // Remembered so that a successful digest leaves the stream where the caller had it.
  const std::int64_t position = stream.Position();
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1)
    throw Exception("SHA-1 digest failed");
  stream.SetPosition(0);
  std::vector<std::uint8_t> chunk(kDigestChunk);
  for (std::size_t got; (got = stream.Read(chunk.data(), chunk.size())) > 0;)
    if (EVP_DigestUpdate(context.get(), chunk.data(), got) != 1) throw Exception("SHA-1 digest failed");
  TMessageDigest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
    throw Exception("SHA-1 digest failed");
  stream.SetPosition(position);
  return digest;
}

void TTesserCrypto::CompressStream(Stream& out, Stream& source) {
  Progress.Compressing = 1;
  // Lowers the flag on an exception too, which would otherwise leave it raised.
  struct ClearFlag {
    std::uint8_t& flag;
    ~ClearFlag() { flag = 0; }
  } clear_flag{Progress.Compressing};

  // A piece at a time from the source into out: neither is held in memory here.
  source.SetPosition(0);
  const std::int64_t size = source.Size();
  if (CompressionEnabled(size)) {
    Progress.CompressionPercent = 0;
    Progress.CompressionText = "Compression Enabled";
    const TSpisHeader header = SpisCompressStream(source, out, TSpisMethod::Deflated,
                                                  [this](int percent) { CompressProgress(percent); });
    Progress.CompressionPercent = 100;
    Progress.CompressionText =
        "Compression Saved " +
        std::to_string(SavedPercent(TSpisHeader::Size + header.CodedSize, static_cast<std::size_t>(size))) +
        "%";
  } else {
    Progress.CompressionText = "Compression Not Enabled";
    // A receiver takes a body that begins "SPIS" for a container; such a message goes in a stored one.
    std::array<std::uint8_t, 4> head{};
    const std::size_t got = source.Read(head.data(), head.size());
    // The look at the head moved the position by up to four bytes; both branches below start from
    // the beginning again.
    source.SetPosition(0);
    if (BeginsWithSpis(std::span(head.data(), got)))
      SpisCompressStream(source, out, TSpisMethod::Stored);
    else
      out.CopyFrom(source, 0);
  }
  // Lowered before the last report, so its handler sees compression finished; the guard acts only
  // after that.
  Progress.Compressing = 0;
  FireProgress();
}

// Without prepare only progress is updated: prepared and digest are not touched, and no logon is
// asked for.
bool TTesserCrypto::PrepareMail(Stream& message, Stream& prepared, bool prepare, TMessageDigest& digest) {
  if (!prepare) {
    if (CompressionEnabled(message.Size())) {
      Progress.CompressionPercent = 100;
    } else {
      Progress.CompressionText = "Compression Not Enabled";
      Progress.CompressionPercent = 0;
    }
    FireProgress();
    return true;
  }
  BeginOperation();
  try {
    if (!EnsureLoggedOn()) return false;
    digest = DigestStream(message);
    // Emptied first, or a shorter message would keep the tail of a longer one before it.
    prepared.SetSize(0);
    prepared.SetPosition(0);
    CompressStream(prepared, message);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    ErrorCode = EngineError::Other;
    return false;
  }
}

}  // namespace tesser
