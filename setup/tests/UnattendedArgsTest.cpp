/*
 * Passes argument lists and a user name straight to ParseUnattendedArgs, then checks the options
 * it returns or the text of the EUsage it throws. The tests cover the defaults, both ways of
 * writing an option, the help switch and a table of command lines that must be refused. The
 * program itself is not started here.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/UnattendedArgs.h"

namespace tesser {
namespace {

TEST(UnattendedArgs, DefaultsAreTheDemoInstallation) {
  const TUnattendedOptions options = ParseUnattendedArgs({"var"}, "ann");
  const TInstallSettings& s = options.Settings;
  // A relative folder is resolved against the current directory and ends in a slash, so file names
  // can be appended directly.
  EXPECT_EQ(s.Folder, (std::filesystem::current_path() / "var").string() + "/");
  EXPECT_EQ(s.Email, "ann@localhost");
  EXPECT_EQ(s.UserName, "Administrator");
  EXPECT_EQ(s.ListenAddress, "127.0.2.1");
  EXPECT_EQ(s.SMTPPort + "," + s.POP3Port + "," + s.IMAPPort, "2525,1110,1143");
  EXPECT_EQ(s.ForwardSMTP.Text() + "," + s.ForwardPOP3.Text() + "," + s.ForwardIMAP.Text(),
            "127.0.0.1:25,127.0.0.1:110,127.0.0.1:143");
  EXPECT_FALSE(options.AskPassword);
  EXPECT_FALSE(options.ShowHelp);
}

TEST(UnattendedArgs, EveryOptionInEitherForm) {
  // A value may be the next argument or follow an equals sign. Ports come back in plain decimal
  // form: 02526 is stored as 2526.
  const TUnattendedOptions options = ParseUnattendedArgs(
      {"--address", "bob@example.org", "--listen=127.0.2.7", "--smtp", "02526", "--pop3=1111", "--imap",
       "1144", "--forward-smtp", "mail.example.org:587", "--forward-pop3=10.0.0.2:995", "--forward-imap",
       "imap:143", "--ask-password", "/srv/tm//x/../inst"},
      "ann");
  const TInstallSettings& s = options.Settings;
  // The doubled slash collapses and x/.. cancels out, so /srv/tm//x/../inst becomes /srv/tm/inst
  // before the closing slash is added.
  EXPECT_EQ(s.Folder, "/srv/tm/inst/");
  EXPECT_EQ(s.Email, "bob@example.org");
  EXPECT_EQ(s.ListenAddress, "127.0.2.7");
  EXPECT_EQ(s.SMTPPort + "," + s.POP3Port + "," + s.IMAPPort, "2526,1111,1144");
  EXPECT_EQ(s.ForwardSMTP.Text() + "," + s.ForwardPOP3.Text() + "," + s.ForwardIMAP.Text(),
            "mail.example.org:587,10.0.0.2:995,imap:143");
  EXPECT_TRUE(options.AskPassword);
}

TEST(UnattendedArgs, HelpStopsReading) {
  // Once help is asked for, neither the missing folder nor the unknown --bogus is refused.
  EXPECT_TRUE(ParseUnattendedArgs({"--help", "--bogus"}, "ann").ShowHelp);
  EXPECT_TRUE(ParseUnattendedArgs({"-h"}, "ann").ShowHelp);
  EXPECT_NE(UnattendedUsage().find("--forward-imap H:P"), std::string::npos);
}

TEST(UnattendedArgs, BadCommandLinesAreRefusedNamingTheFault) {
  // Each message must contain the fragment in says. Ports fail in two ways: 0 and 65536 are
  // numbers just outside the range, while -1 and 123456 are not taken as port numbers at all.
  const struct {
    std::vector<std::string> args;
    std::string user;
    const char* says;
  } cases[] = {
      {{}, "ann", "folder is missing"},
      {{"a", "b"}, "ann", "Only one installation folder"},
      {{"--frobnicate", "var"}, "ann", "Unknown option --frobnicate"},
      {{"var", "--smtp"}, "ann", "--smtp needs a value"},
      {{"--smtp", "0", "var"}, "ann", "not between 1 and 65535"},
      {{"--pop3", "65536", "var"}, "ann", "not between 1 and 65535"},
      {{"--imap", "-1", "var"}, "ann", "--imap takes a port number"},
      {{"--imap", "123456", "var"}, "ann", "--imap takes a port number"},
      {{"--listen", "localhost", "var"}, "ann", "--listen takes an IPv4 address"},
      {{"--listen", "127.0.2.256", "var"}, "ann", "--listen takes an IPv4 address"},
      {{"--forward-smtp", "mail.example.org", "var"}, "ann", "--forward-smtp takes HOST:PORT"},
      {{"--forward-pop3", ":110", "var"}, "ann", "--forward-pop3 takes HOST:PORT"},
      {{"--forward-imap", "a=b:143", "var"}, "ann", "--forward-imap takes HOST:PORT"},
      {{"--forward-imap", "host:", "var"}, "ann", "--forward-imap takes a port number"},
      {{"--address", "nobody", "var"}, "ann", "not an e-mail address"},
      {{"--address", "a b@x", "var"}, "ann", "not an e-mail address"},
      {{"--address", "a@x]y", "var"}, "ann", "not an e-mail address"},
      {{"--address", std::string(180, 'a') + "@x.org", "var"}, "ann", "not an e-mail address"},
      {{"var"}, "ann smith", "give one with --address"},
      {{"bad\nfolder"}, "ann", "line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      // Returning normally is the failure here: the next line then reports the case as accepted.
      ParseUnattendedArgs(c.args, c.user);
      ADD_FAILURE() << "accepted";
    } catch (const EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tesser
