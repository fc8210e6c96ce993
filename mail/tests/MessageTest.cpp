/*
 * Checks the mail message class and the helpers around it, often through tables of input and
 * expected result. Header text goes in as a list of lines and comes out as fields, addresses and
 * flags; attachments go in by name and data, and the message derives its content type from them
 * and its body. Launched attachments go through a recording runner, so no program starts. The
 * content type lookup and the address editor are shared by the whole process, so the tests that
 * replace them set them back to null at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mail/ContentTypes.h"
#include "mail/Headers.h"
#include "mail/MailErrors.h"
#include "mail/Message.h"
#include "mail/tests/TestHelpers.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using testing::Join;
using testing::Outcome;

class MessageTest : public testing::FixedContentTypesTest {
 protected:
  // SetFileName also derives the item's type and encoding from the name. A string_view keeps zero
  // bytes in the data.
  static void AddAttachment(TmsMessage& message, std::string_view name, std::string_view data = "") {
    TmsAttItem& item = message.Attachments().Add();
    item.SetFileName(name);
    item.Data() = MemoryStream(data);
  }

  static std::string Addresses(const TmsAddressList& list) {
    std::vector<std::string> items;
    for (const TmsMailAddress& a : list) items.push_back(a.Name() + " <" + a.Address() + ">");
    return Join(items);
  }
};

TEST_F(MessageTest, ContentTypeDerivation) {
  struct Case {
    const char* name;
    std::vector<std::string> body;
    std::vector<std::string> attachments;
    TMsgEncoding encoding;
    std::string stored;
    std::string expected;
  };
  // Directory and letter case of attachment names are ignored, so dir/_ALT.1 counts as an
  // alternative part. Two such parts give multipart/alternative, but adding a.txt turns the result
  // into multipart/mixed. The name _htmbody.htm gives text/html only while the body is empty. With
  // neither body nor attachments the stored text/html gives way to text/plain.
  const Case cases[] = {
      {"uuencoded message has none", {"x"}, {"a.txt"}, meUU, "text/html", ""},
      {"alternative parts", {"x"}, {"_alt.0", "dir/_ALT.1"}, meMIME, "", "multipart/alternative"},
      {"alternative parts and a file", {"x"}, {"_alt.0", "_alt.1", "a.txt"}, meMIME, "", "multipart/mixed"},
      {"rtf body alone", {}, {"_rtfbody.rtf"}, meMIME, "", "text/rtf"},
      {"html body alone", {}, {"_HTMBODY.HTM"}, meMIME, "", "text/html"},
      {"html body with text", {"x"}, {"_htmbody.htm"}, meMIME, "", "multipart/mixed"},
      {"one attachment, no body", {}, {"pic.gif"}, meMIME, "", "image/gif"},
      {"unknown type, no body", {}, {"report.pdf"}, meMIME, "", "application/octet-stream"},
      {"nothing at all", {}, {}, meMIME, "text/html", "text/plain"},
      {"two attachments, no body", {}, {"a.txt", "b.gif"}, meMIME, "", "multipart/mixed"},
      {"body and attachment", {"x"}, {"a.txt"}, meMIME, "text/html", "multipart/mixed"},
      {"body keeps stored type", {"x"}, {}, meMIME, "text/html", "text/html"},
      {"body with empty stored type", {"x"}, {}, meMIME, "", "text/plain"},
  };
  for (const Case& c : cases) {
    TmsMessage message;
    message.SetBody(c.body);
    for (const std::string& name : c.attachments) AddAttachment(message, name);
    message.SetContentType(c.stored);
    message.SetEncoding(c.encoding);
    EXPECT_EQ(message.ContentType(), c.expected) << c.name;
    // The derived value is stored: the same message without attachments keeps reporting it.
    if (!c.body.empty() && c.encoding == meMIME) {
      // Clearing the list does not bring the old type back: with a body and a.txt, the stored
      // text/html has become multipart/mixed and stays so. Empty bodies are left out, since
      // without attachments they give text/plain.
      message.Attachments().Clear();
      EXPECT_EQ(message.ContentType(), c.expected) << c.name << " (stored)";
    }
  }
}

TEST_F(MessageTest, SetFileNameDerivesTypeAndEncoding) {
  struct Case {
    const char* fileName;
    std::string type;
    int encoding;
  };
  // The type follows the extension, ignoring case. In these cases text types go as
  // quoted-printable, a mail as seven bit and the others as Base64.
  const Case cases[] = {
      {"notes.TXT", "text/plain", aeQuotedPrintable},
      {"page.htm", "text/html", aeQuotedPrintable},
      {"doc.rtf", "text/rtf", aeQuotedPrintable},
      {"mail.eml", "message/rfc822", aeSevenBit},
      {"pic.gif", "image/gif", aeBase64},
      {"noext", "application/octet-stream", aeBase64},
      {"report.pdf", "application/octet-stream", aeBase64},
  };
  for (const Case& c : cases) {
    TmsAttItem item;
    item.SetFileName(c.fileName);
    EXPECT_EQ(item.ContentType(), c.type) << c.fileName;
    EXPECT_EQ(item.Encoding(), c.encoding) << c.fileName;
  }
  TmsAttItem item;
  item.SetContentType("x/y");
  item.SetEncoding(aeBase64);
  // An empty name leaves type and encoding as they were, where a real one would replace both.
  item.SetFileName("");
  EXPECT_EQ(item.ContentType(), "x/y");
  EXPECT_EQ(item.Encoding(), aeBase64);
  item.SetFileName(std::string(300, 'n'));
  EXPECT_EQ(item.FileName().size(), 255u);
}

TEST_F(MessageTest, HeaderValues) {
  struct Case {
    const char* name;
    TmsHeaders lines;
    std::string field;
    std::string expected;
  };
  // The value starts two characters after the name, past the colon and one more, so
  // "Subject:Hello" loses its H. A following line belongs to the value if it has no colon or
  // begins with a tab, and is joined with one blank; "X-Other: no" is neither and ends the value.
  const Case cases[] = {
      {"no blank after the colon loses one character", {"Subject:Hello"}, "Subject", "ello"},
      {"blank after the colon", {"Subject: Hello"}, "Subject:", "Hello"},
      {"name case ignored", {"SUBJECT: Hi"}, "subject", "Hi"},
      {"continuation without colon and with leading tab",
       {"Subject: one", "two", "\tthree: 3", "X-Other: no"},
       "Subject",
       "one two three: 3"},
      {"Content-Type stays encoded", {"Content-Type: =?x?Q?y?="}, "Content-Type", "=?x?Q?y?="},
      {"X-UIDL stays encoded", {"X-UIDL: =?x?Q?y?="}, "X-UIDL", "=?x?Q?y?="},
      {"Subject is decoded", {"Subject: =?x?Q?y?="}, "Subject", "y"},
      {"missing header", {"From: a"}, "Subject", ""},
      {"empty list", {}, "Subject", ""},
      {"prefix of a longer name does not match", {"Subjects: no", "Subject: yes"}, "Subject", "yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderFieldValue(c.lines, c.field), c.expected) << c.name;
}

TEST_F(MessageTest, AddressLists) {
  struct Case {
    const char* name;
    TmsHeaders lines;
    std::string expected;
  };
  // Commas split the list except inside quotes. In Pat O'Brien the apostrophe stands between
  // letters and opens no quote, so the comma after <p@x> still splits, while the one in 'Smith,
  // Jo' is kept. Items from repeated To headers are gathered into one list. Decoding an encoded
  // item drops the blank before <j@x>.
  const Case cases[] = {
      {"quoted name with a comma", {"To: \"Smith, Jo\" <jo@x>, bob@y"}, "\"Smith, Jo\" <jo@x>|bob@y"},
      {"single quotes mask when there is no double quote",
       {"To: 'Smith, Jo' <jo@x>, bob@y"},
       "'Smith, Jo' <jo@x>|bob@y"},
      {"To on the last line", {"Subject: s", "To: a@x, b@y"}, "a@x|b@y"},
      {"continuation lines", {"To: a@x,", "\tb@y,", " c@z", "Subject: s"}, "a@x|b@y|c@z"},
      {"folded line holding a colon is kept",
       {"To: a@x,", "\t\"Sales: Bob\" <b@x>", "Cc: c@x"},
       "a@x|\"Sales: Bob\" <b@x>"},
      {"Topic is not To", {"Topic: no@x", "To: yes@x"}, "yes@x"},
      {"every To header", {"To: a@x", "Subject: s", "to: b@y"}, "a@x|b@y"},
      {"encoded item decoded", {"To: =?x?Q?J=F6rg?= <j@x>"}, "J\xF6rg<j@x>"},
      {"empty items dropped", {"To: , a@x,,"}, "a@x"},
      {"tab becomes a blank", {"To: Jo\t<jo@x>"}, "Jo <jo@x>"},
      {"apostrophe inside a word is a letter",
       {"To: Pat O'Brien <p@x>, Bob <b@y>, 'Smith, Jo' <jo@x>, D'Arcy <d@z>"},
       "Pat O'Brien <p@x>|Bob <b@y>|'Smith, Jo' <jo@x>|D'Arcy <d@z>"},
      {"apostrophe inside a word across a folded line",
       {"To: Pat O'Brien <p@x>,", " Bob <b@y>"},
       "Pat O'Brien <p@x>|Bob <b@y>"},
      {"apostrophe in a non-ASCII word",
       {"To: Ren\xC3\xA9"
        "e L'\xC3\x89"
        "cuyer <r@x>, Bob <b@y>"},
       "Ren\xC3\xA9"
       "e L'\xC3\x89"
       "cuyer <r@x>|Bob <b@y>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(GetHeaderAddressList(c.lines, "TO")), c.expected) << c.name;
}

TEST_F(MessageTest, LongAddressHeaderIsReadInOnePass) {
  TmsHeaders lines{"To: first@x,"};
  for (int i = 0; i < 30000; ++i) lines.push_back("\tuser" + std::to_string(i) + "@x,");
  lines.push_back(" \"open quote never closed, a, b");
  const std::vector<std::string> items = GetHeaderAddressList(lines, "To");
  // first@x, 30000 users and the unclosed item make 30002; user29999 is at index 30000 because
  // first@x takes index 0. A quote that is not closed masks the rest, so the commas in the last
  // item do not split it.
  ASSERT_EQ(items.size(), 30002u);
  EXPECT_EQ(items[30000], "user29999@x");
  EXPECT_EQ(items.back(), "\"open quote never closed, a, b");
}

TEST_F(MessageTest, DeleteHeaderRemovesFoldedLines) {
  TmsHeaders lines{"From: a", "To: b,", " c,", "\td", "Subject: s", "To: e"};
  // One call removes one header, the first match with its folded lines, so "To: e" stays. A name
  // that is not there changes nothing.
  DeleteHeader(lines, "to");
  EXPECT_EQ(Join(lines), "From: a|Subject: s|To: e");
  DeleteHeader(lines, "Missing");
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(MessageTest, ParseHeaders) {
  const TmsHeaders lines{"From: \"Jo Smith\" <jo@x>",
                         "To: \"Doe, Jane\" <jane@y>, bob@z",
                         "Cc: carl@w (Carl)",
                         "Subject: =?iso-8859-1?Q?Caf=E9?=",
                         "X-Priority: 1",
                         "Return-receipt-to: jo@x"};
  TmsMessage message;
  message.ParseHeaders(lines);
  EXPECT_EQ(message.Sender(), TmsMailAddress("Jo Smith", "jo@x"));
  EXPECT_EQ(Addresses(message.Recipients()), "Doe, Jane <jane@y>| <bob@z>");
  EXPECT_EQ(Addresses(message.CC()), "Carl <carl@w>");
  // Decoding gives the raw byte E9 of the named character set, not UTF-8.
  EXPECT_EQ(message.Subject(), "Caf\xE9");
  EXPECT_EQ(message.Priority(), ptHigh);
  EXPECT_TRUE(message.ReturnReceipt());
  EXPECT_EQ(message.Headers(), lines);

  // A second pass appends to the lists; an absent receipt header leaves the flag.
  message.ParseHeaders({"From: a@b", "To: c@d", "X-Priority: 5"});
  // Two from the first pass plus c@d. To reuse a message without the old recipients, call Clear
  // before parsing.
  EXPECT_EQ(message.Recipients().Count(), 3);
  EXPECT_EQ(message.Priority(), ptLow);
  EXPECT_TRUE(message.ReturnReceipt());
  EXPECT_EQ(message.Subject(), "Caf\xE9");  // an empty subject keeps the old one

  TmsMessage twice;
  twice.ParseHeaders(lines);
  twice.ParseHeaders(lines);
  EXPECT_EQ(twice.Recipients().Count(), 4);
  EXPECT_EQ(twice.CC().Count(), 2);

  for (const char* value : {"3", "1 (Highest)", ""}) {
    TmsMessage m;
    // Set high first, so that ptNormal can only come from the parse. A bare 1 means high, but "1
    // (Highest)" gives normal.
    m.SetPriority(ptHigh);
    m.ParseHeaders({std::string("X-Priority: ") + value});
    EXPECT_EQ(m.Priority(), ptNormal) << value;
  }

  // An address that cannot be parsed keeps its text; the others are read as usual.
  TmsMessage bad;
  bad.ParseHeaders({"From: Jo <jo@x", "To: Joe <joe@x, Ann <ann@y>", "Subject: still read"});
  EXPECT_EQ(bad.Sender(), TmsMailAddress("", "Jo <jo@x"));
  // The whole text "Joe <joe@x" became the address, with an empty name; Addresses adds the leading
  // blank, the outer brackets and so the final ">". The broken item still ends at its comma, which
  // is why Ann is read correctly.
  EXPECT_EQ(Addresses(bad.Recipients()), " <Joe <joe@x>|Ann <ann@y>");
  EXPECT_EQ(bad.Subject(), "still read");
}

TEST_F(MessageTest, Validate) {
  TmsMessage message;
  // Validate returns nothing, so the comma expression supplies the string for the case without an
  // exception.
  EXPECT_EQ(Outcome([&] { return message.Validate(), std::string("ok"); }),
            "error: The address of sender is required");
  message.Sender().SetAddress("me@x");
  // A recipient with a name but no address does not count. One address in BCC alone is enough
  // further down.
  message.Recipients().Add(TmsMailAddress("Only a name", ""));
  EXPECT_EQ(Outcome([&] { return message.Validate(), std::string("ok"); }),
            "error: At least one Recipient, CC or BCC must be entered");
  message.BCC().Add(TmsMailAddress("", "hidden@x"));
  EXPECT_EQ(Outcome([&] { return message.Validate(), std::string("ok"); }), "ok");
  EXPECT_THROW(TmsMessage().Validate(), EMessageError);
}

TEST_F(MessageTest, ClearAndAssign) {
  TmsMessage source;
  // The fields get values other than those Clear leaves, so one that Assign forgets shows up
  // below.
  source.ParseHeaders(
      {"From: a@b", "To: c@d", "Cc: e@f", "Subject: s", "X-Priority: 5", "Return-receipt-to: a@b"});
  source.BCC().Add(TmsMailAddress("", "g@h"));
  source.SetBody({"line"});
  source.SetCharSet(csISO8859);
  source.SetTag(7);
  AddAttachment(source, "a.txt", "data");

  TmsMessage copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Sender().Address(), "a@b");
  EXPECT_EQ(copy.Recipients().Count(), 1);
  EXPECT_EQ(copy.CC().Count(), 1);
  EXPECT_EQ(copy.BCC().Count(), 1);
  EXPECT_EQ(copy.Priority(), ptLow);
  EXPECT_TRUE(copy.ReturnReceipt());
  EXPECT_EQ(copy.Subject(), "s");
  EXPECT_EQ(copy.CharSet(), csISO8859);
  EXPECT_EQ(copy.Tag(), 7);
  EXPECT_EQ(copy.Headers(), source.Headers());
  ASSERT_EQ(copy.Attachments().Count(), 1);
  EXPECT_EQ(copy.Attachments().Items(0).Data().ToString(), "data");
  EXPECT_EQ(copy.ContentType(), "multipart/mixed");
  // Deep copies: changing the copy leaves the source alone.
  copy.Attachments().Items(0).Data() = MemoryStream(std::string_view("changed"));
  EXPECT_EQ(source.Attachments().Items(0).Data().ToString(), "data");

  copy.Clear();
  EXPECT_TRUE(copy.Body().empty());
  EXPECT_EQ(copy.Attachments().Count(), 0);
  EXPECT_EQ(copy.Recipients().Count() + copy.CC().Count() + copy.BCC().Count(), 0);
  EXPECT_TRUE(copy.Sender().Address().empty());
  EXPECT_TRUE(copy.Subject().empty());
  EXPECT_TRUE(copy.Headers().empty());
  EXPECT_EQ(copy.CharSet(), csUSASCII);
  EXPECT_EQ(copy.ContentType(), "text/plain");  // empty body, no attachments
}

TEST_F(MessageTest, SetAttachmentsCopiesAndSetsStoredType) {
  TmsAttList list;
  TmsAttItem& item = list.Add();
  item.SetFileName("a.txt");
  // Type and encoding are set after the name, because SetFileName would overwrite them. The copy
  // must keep them too: deriving them again from a.txt would give text/plain.
  item.SetContentType("application/x-own");
  item.SetEncoding(aeBase64);
  item.Data() = MemoryStream(std::string_view("xyz"));
  TmsMessage message;
  message.SetBody({"b"});
  message.SetAttachments(list);
  ASSERT_EQ(message.Attachments().Count(), 1);
  EXPECT_EQ(message.Attachments().Items(0).ContentType(), "application/x-own");
  EXPECT_EQ(message.Attachments().Items(0).Encoding(), aeBase64);
  EXPECT_EQ(message.Attachments().Items(0).Data().ToString(), "xyz");
  EXPECT_EQ(message.ContentType(), "multipart/mixed");
  message.SetAttachments(TmsAttList());
  // Unlike clearing the list in place, handing over an empty list sets the stored type back to
  // text/plain.
  EXPECT_EQ(message.ContentType(), "text/plain");
}

TEST_F(MessageTest, OpenAttachmentErrors) {
  testing::RecordingCommandRunner runner;
  TmsMessage message;
  message.SetCommandRunner(&runner);
  AddAttachment(message, "a.txt", "one");
  AddAttachment(message, "", "two");
  // The number in the text is the zero-based index. The blank name is refused before the runner is
  // called.
  EXPECT_EQ(Outcome([&] { return message.OpenAttachment(1), std::string("ok"); }),
            "error: Unable to execute attachment #1\nbecause file name is blank");
  EXPECT_TRUE(runner.calls.empty());
  runner.result = 2;
  EXPECT_EQ(Outcome([&] { return message.OpenAttachment(0), std::string("ok"); }),
            "error: Error executing ShellExec.  Error code 2");
  EXPECT_THROW(message.OpenAttachment(5), std::out_of_range);
}

// A name from mail must never place, launch or erase a file outside the message's own folder.
TEST_F(MessageTest, AttachmentNamesStayInsideThePrivateFolder) {
  tesser::testing::TempDir outside;
  const std::string victim = outside / "x";
  { FileStream(victim, FileMode::Create).WriteBuffer("keep", 4); }

  testing::RecordingCommandRunner runner;
  std::string folder;
  {
    // The message gets a scope of its own, because its destructor removes the private folder,
    // which is checked after the block. The runner stays outside, as the message holds a pointer
    // to it.
    TmsMessage message;
    message.SetCommandRunner(&runner);
    // "../../x" relative to the private folder, and the absolute path of the victim.
    AddAttachment(message, "../../x", "evil");
    AddAttachment(message, victim, "evil");
    AddAttachment(message, "..\\..\\y\x01\n.txt", "text");
    AddAttachment(message, "dir/..", "dots");
    for (int i = 0; i < 4; ++i) message.OpenAttachment(i);

    ASSERT_EQ(runner.calls.size(), 4u);
    std::vector<std::string> names;
    for (const auto& call : runner.calls) {
      ASSERT_EQ(call.size(), 2u);
      EXPECT_EQ(call[0], "xdg-open");
      const fs::path path = call[1];
      if (folder.empty()) folder = path.parent_path().string();
      EXPECT_EQ(path.parent_path().string(), folder);
      names.push_back(path.filename().string());
    }
    // Just the last part of a path is used, with both slash and backslash ending a part and
    // control characters dropped, so the third name becomes y.txt. "dir/.." leaves "..", which
    // cannot name a file, so att. with the index 3 takes its place.
    EXPECT_EQ(Join(names), "x|x|y.txt|att.3");
    EXPECT_EQ(message.LaunchedFiles().size(), 4u);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "y.txt"));
    // The mask drops special bits such as set-group-id; what remains must be full access for the
    // owner alone.
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_NE(fs::canonical(folder), fs::canonical(outside.Path()));
  }
  EXPECT_FALSE(fs::exists(folder));
  std::string kept(4, '\0');
  FileStream(victim, FileMode::OpenRead).ReadBuffer(kept.data(), 4);
  EXPECT_EQ(kept, "keep");
}

TEST_F(MessageTest, SaveAttachmentToWritesTheData) {
  tesser::testing::TempDir dir;
  TmsMessage message;
  // The backslash path is cut to a.txt even where a backslash is an ordinary file name character.
  // The explicit length 3 keeps the zero byte, which the file size confirms.
  AddAttachment(message, "C:\\docs\\a.txt", std::string("a\0b", 3));
  const std::string path = message.SaveAttachmentTo(0, dir.Path().string());
  EXPECT_EQ(path, dir / "a.txt");
  EXPECT_EQ(fs::file_size(path), 3u);
}

// The system table serves when no lookup is injected.
TEST(ContentTypesTest, MimeTypesFile) {
  tesser::testing::TempDir dir;
  {
    FileStream file(dir / "mime.types", FileMode::Create);
    const std::string text =
        "# comment\ntext/plain\t\ttxt text\nimage/x-first gif\nimage/gif gif # later\n\n";
    file.WriteBuffer(text.data(), text.size());
  }
  // Of two lines for gif the first wins, and text after # is ignored. The extension is taken from
  // the file name alone: dir.txt/noext has none and gets the default type.
  SetContentTypeLookup(MimeTypesFileLookup(dir / "mime.types"));
  EXPECT_EQ(ContentTypeOfFile("A.TXT"), "text/plain");
  EXPECT_EQ(ContentTypeOfFile("dir.d/x.gif"), "image/x-first");
  EXPECT_EQ(ContentTypeOfFile("dir.txt/noext"), "application/octet-stream");
  EXPECT_EQ(ContentTypeOfFile("x.unknown"), "application/octet-stream");
  // A table file that does not exist gives the default type, not an error.
  SetContentTypeLookup(MimeTypesFileLookup(dir / "missing"));
  EXPECT_EQ(ContentTypeOfFile("a.txt"), "application/octet-stream");
  // Null brings back the system table, also for the tests that follow. Some machines lack that
  // file, hence the check before the last expectation.
  SetContentTypeLookup(nullptr);
  if (fs::exists("/etc/mime.types")) {
    EXPECT_EQ(ContentTypeOfFile("a.htm"), "text/html");
  }
}

// An editor whose answer is fixed beforehand. Address hands out result_ even when Execute refuses,
// so the tests can show that Edit ignores it after a refusal.
class ScriptedEditor : public TMailAddressEditor {
 public:
  ScriptedEditor(bool accept, TmsMailAddress result) : accept_(accept), result_(std::move(result)) {}
  void SetAddress(const TmsMailAddress& address) override { shown = address; }
  bool Execute() override { return accept_; }
  const TmsMailAddress& Address() const override { return result_; }
  // Static, because Edit gets its editor from the factory and the test holds no pointer to it.
  static inline TmsMailAddress shown;

 private:
  bool accept_;
  TmsMailAddress result_;
};

TEST(MailAddressTest, EditGoesThroughTheInstalledEditor) {
  TmsMailAddress address("Old", "old@x");
  EXPECT_FALSE(address.Edit());  // no editor installed
  SetAddressEditorFactory(
      [] { return std::make_unique<ScriptedEditor>(true, TmsMailAddress("New", "new@x")); });
  EXPECT_TRUE(address.Edit());
  EXPECT_EQ(ScriptedEditor::shown, TmsMailAddress("Old", "old@x"));
  EXPECT_EQ(address, TmsMailAddress("New", "new@x"));
  SetAddressEditorFactory(
      [] { return std::make_unique<ScriptedEditor>(false, TmsMailAddress("No", "no@x")); });
  EXPECT_FALSE(address.Edit());
  EXPECT_EQ(address, TmsMailAddress("New", "new@x"));
  SetAddressEditorFactory(nullptr);
}

TEST(MailAddressTest, FieldsAreCutTo255) {
  // 256 is the shortest length over the limit; the constructor cuts both fields.
  TmsMailAddress address(std::string(300, 'n'), std::string(256, 'a'));
  EXPECT_EQ(address.Name().size(), 255u);
  EXPECT_EQ(address.Address().size(), 255u);
}

}  // namespace
}  // namespace tesser
