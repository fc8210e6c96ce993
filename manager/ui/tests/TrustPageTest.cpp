/*
 * Checks the trust page on an engine with known entries in a private and a shared trust file. The
 * lists build on each other: choosing a file fills the senders, a sender fills the receivers, and
 * a receiver shows the tokens of both directions. The tests keep that order, selecting an item and
 * then calling the page's click method. The engine's user level decides which of the two files may
 * be shown.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <fstream>
#include <iterator>

#include "engine/tests/MgrTestBed.h"
#include "manager/ui/TrustPage.h"
#include "proxy/EncryptedIniWriter.h"

namespace tesser {
namespace {

using Strings = std::vector<std::string>;

class TrustPageTest : public testing::MgrTestBed {
 protected:
  // Level 0x0C is 0x04 + 0x08, the bits for the private and the shared file, so both can be
  // opened. In the private file ann and bob have a token each way, while ann to cy has no entry
  // back.
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Dave", 0x0C);
    page = std::make_unique<TTrustPage>(*mgr, session);
    Token(mgr->TrustFile, "ann@example.com", "bob@example.com", "ann-to-bob");
    Token(mgr->TrustFile, "bob@example.com", "ann@example.com", "bob-to-ann");
    Token(mgr->TrustFile, "ann@example.com", "cy@example.com", "ann-to-cy");
    Token(mgr->SharedTrustFile, "team@example.com", "ann@example.com", "shared");
  }

  // Writes one entry with the sender as section and the receiver as key, encrypted under the
  // engine's database secret. The bytes passed as random are fixed, so each run writes from the
  // same input.
  void Token(const std::string& file, const std::string& section, const std::string& key,
             const std::string& value) {
    const std::array<std::uint8_t, 20> random{1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    WriteEncryptedIniValue(file, mgr->DatabaseSecret(), value, section, key, random);
  }

  // Keeps the order of the list, so the comparisons check the order as well as the texts.
  static Strings Items(const QListWidget* list) {
    Strings items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
  }

  // Only makes the item current; the test calls the page's click method itself afterwards. The
  // ASSERT needs exactly one match and, when it fails, leaves this helper but not the calling
  // test.
  static void Select(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.first());
  }

  TSessionRecord session;
  std::unique_ptr<TTesserMGR> mgr;
  // Declared last, so the page is destroyed before the engine and the session it was built with.
  std::unique_ptr<TTrustPage> page;
};

TEST_F(TrustPageTest, ASendersReceiverShowsTheTokensBothWays) {
  ASSERT_TRUE(page->MyTrustClick());
  EXPECT_EQ(Items(page->SenderAuthList), (Strings{"ann@example.com", "bob@example.com"}));
  Select(page->SenderAuthList, "ann@example.com");
  page->SenderAuthListClick();
  EXPECT_EQ(Items(page->RecipAuthList), (Strings{"bob@example.com", "cy@example.com"}));

  Select(page->RecipAuthList, "bob@example.com");
  page->RecipAuthListClick();
  // The outgoing title reads sender/receiver and the incoming one the reverse, matching the
  // section and key each token is stored under.
  EXPECT_EQ(page->AuthOutGoing->title(), "ann@example.com/bob@example.com");
  EXPECT_EQ(page->AuthOutToken->text(), "ann-to-bob");
  EXPECT_EQ(page->AuthInComing->title(), "bob@example.com/ann@example.com");
  EXPECT_EQ(page->AuthInToken->text(), "bob-to-ann");

  // No entry the other way: an empty token.
  Select(page->RecipAuthList, "cy@example.com");
  page->RecipAuthListClick();
  EXPECT_EQ(page->AuthOutToken->text(), "ann-to-cy");
  // The field held "bob-to-ann" a moment ago, so this also shows that the old token is cleared.
  EXPECT_EQ(page->AuthInToken->text(), "");
}

TEST_F(TrustPageTest, AnEditedTokenIsResetAndUpdateWritesNothing) {
  ASSERT_TRUE(page->MyTrustClick());
  Select(page->SenderAuthList, "ann@example.com");
  page->SenderAuthListClick();
  Select(page->RecipAuthList, "bob@example.com");
  page->RecipAuthListClick();
  EXPECT_FALSE(page->AuthUpdate->isEnabled());
  page->AuthOutToken->setText("forged");
  page->AuthOutTokenChange();
  EXPECT_TRUE(page->AuthUpdate->isEnabled());
  EXPECT_TRUE(page->AuthReset->isEnabled());
  page->AuthResetClick();
  EXPECT_EQ(page->AuthOutToken->text(), "ann-to-bob");
  EXPECT_FALSE(page->AuthReset->isEnabled());

  // The whole file is compared byte for byte around the update, so a change to any entry would
  // show, not only one to this token.
  std::ifstream in(mgr->TrustFile, std::ios::binary);
  const std::string before(std::istreambuf_iterator<char>(in), {});
  page->AuthOutToken->setText("forged");
  page->AuthOutTokenChange();
  page->AuthUpdateClick();
  EXPECT_FALSE(page->AuthUpdate->isEnabled());
  std::ifstream again(mgr->TrustFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
}

TEST_F(TrustPageTest, EachFileFollowsItsOwnLevelBit) {
  // The last level, 0xF3, has every bit of the low byte except 0x04 and 0x08, so it shows that a
  // high number alone opens neither file.
  const struct {
    std::int32_t level;
    bool private_shown, shared_shown;
  } cases[] = {{0x04, true, false}, {0x08, false, true}, {0x0C, true, true}, {0xF3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    mgr->UserLevel = c.level;
    // A refused click is expected to leave the list empty, so what the previous step listed must
    // go first.
    page->SenderAuthList->clear();
    EXPECT_EQ(page->MyTrustClick(), c.private_shown);
    EXPECT_EQ(page->SenderAuthList->count(), c.private_shown ? 2 : 0);
    page->SenderAuthList->clear();
    EXPECT_EQ(page->PublicTrustClick(), c.shared_shown);
    EXPECT_EQ(Items(page->SenderAuthList), c.shared_shown ? Strings{"team@example.com"} : Strings{});
  }
  // The shared file's receivers and tokens come from the shared file.
  mgr->UserLevel = 0x08;
  ASSERT_TRUE(page->PublicTrustClick());
  EXPECT_EQ(page->Shown(), TTrustPage::kSharedTrust);
  Select(page->SenderAuthList, "team@example.com");
  page->SenderAuthListClick();
  Select(page->RecipAuthList, "ann@example.com");
  page->RecipAuthListClick();
  // This value was written to the shared file only, so it cannot have come from the private one.
  EXPECT_EQ(page->AuthOutToken->text(), "shared");
}

}  // namespace
}  // namespace tesser
