// TContextMenu on the core library, with the programs it starts recorded: the menu it adds for each kind of
// selection, the command lines it starts, its refusals, and the selection that belongs to each object.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "contextmenu/ContextMenu.h"
#include "platform/DropFilesDataObject.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

using Argv = std::vector<std::string>;

// The expected trees for a selection to encrypt, one to extract, and one whose submenu has no
// items. The handler's two outer separators are there in all three.
constexpr char kSubmenu[] = "-\nTesserMail Desktop\n  Encrypt to\n  Shred\n  -\n  Add to viewer\n-\n";
constexpr char kExtractSubmenu[] = "-\nTesserMail Desktop\n  Extract to\n  Shred\n  -\n  Add to viewer\n-\n";
constexpr char kEmptySubmenu[] = "-\nTesserMail Desktop\n-\n";

// Keeps each message as "caption|text|icon", so one string comparison checks all three. The
// caption comes first, although it is the second parameter.
class TRecordingWindow final : public IHostWindow {
 public:
  void ShowMessage(const char* text, const char* caption, MessageIcon icon) noexcept override {
    shown.push_back(std::string(caption) + "|" + text + "|" +
                    (icon == MessageIcon::Error ? "error" : "other"));
  }
  std::vector<std::string> shown;
};

// Puts a recording runner in place of the default one, so a command leaves its argv in
// runner_.calls instead of starting a program. The files and folders really exist below root_,
// because the handler tells a folder from a file of the same extension.
class ContextMenuTest : public ::testing::Test {
 protected:
  ContextMenuTest() {
    SetDefaultCommandRunner(&runner_);
    for (const char* folder : {"docs", "archive.zip"})
      std::filesystem::create_directories(root_.Path() / folder);
    for (const char* file : {"x.txt", "a.ZIP", "b.twf", "c.twx"}) std::ofstream(root_.Path() / file) << "x";
    // The folder ends with a slash, and Program() is the name expected from it. Nothing is created
    // there, as the runner only records.
    SetExePath((root_.Path() / "program").string() + "/");
  }
  // The body of a destructor runs before the members go, so the default runner is reset while
  // runner_ still exists.
  ~ContextMenuTest() override { SetDefaultCommandRunner(nullptr); }

  static void SetExePath(const std::string& folder) {
    Registry user;
    user.OpenKey(kCurrentVersionKey, true);
    user.WriteString("exePath", folder);
  }
  std::string Path(const std::string& name) const { return (root_.Path() / name).string(); }
  std::string Program() const { return Path("program/TesserDesktop"); }

  // A handler as a host makes it: through the class factory of the server's class list.
  ComPtr<IContextMenu> Make() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(server_.GetClassObject(kContextMenuClass, IClassFactory::Iid, factory.PutVoid()), S_OK);
    ComPtr<IContextMenu> menu;
    EXPECT_EQ(factory->CreateInstance(nullptr, IContextMenu::Iid, menu.PutVoid()), S_OK);
    // The factory reference ends here, so the returned object must live on without it.
    return menu;
  }
  static HRESULT Initialize(const ComPtr<IContextMenu>& menu, const std::vector<std::string>& paths) {
    ComPtr<IShellExtInit> init;
    EXPECT_EQ(menu.As(init), S_OK);
    // The reference held here to the data object ends with this statement; later calls must work
    // from the paths that Initialize took out of it.
    return init->Initialize(nullptr, MakeDropFilesDataObject(paths).Get(), nullptr);
  }
  static HRESULT Invoke(const ComPtr<IContextMenu>& menu, std::uint16_t offset,
                        IHostWindow* owner = nullptr) {
    InvokeCommandInfo info;
    // A verb is either a text or a small number carried in the pointer; VerbFromOffset makes the
    // second form.
    info.Verb = VerbFromOffset(offset);
    info.Owner = owner;
    return menu->InvokeCommand(&info);
  }

  testing::TFixtureRoot root_;
  testing::RecordingCommandRunner runner_;
  ComServer server_{ContextMenuClasses()};
};

// Takes a new handler through its whole course for each row: Initialize, QueryContextMenu,
// InvokeCommand, and then the same calls again without a selection.
TEST_F(ContextMenuTest, EachSelectionGetsItsMenuAndEachOffsetItsCommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::optional<std::uint16_t> offset;  // nullopt: the verb text "open"
    std::string tree;
    // The number of identifiers, not of commands: Encrypt to, Shred and Add to viewer have offsets
    // 0, 1 and 3, and the separator takes up offset 2, which makes 4.
    HRESULT count;
    HRESULT result;
    std::vector<std::string> argv_after_program;  // empty: nothing started
  };
  // The rows fix rules that the menu alone does not show. An archive is extracted when it is
  // selected alone, but encrypted when it comes first of several. A signature file has an empty
  // submenu and count 0, yet offset 0 still starts CKX. The highest accepted offset is 4 for one
  // item and 5 for several; offsets 2, 4 and 5 can succeed without starting anything.
  const std::vector<Case> cases = {
      {"a folder", {"docs"}, 0, kSubmenu, 4, S_OK, {"ENC", Path("docs")}},
      {"a folder named like an archive", {"archive.zip"}, 0, kSubmenu, 4, S_OK, {"ENC", Path("archive.zip")}},
      {"an archive in upper case", {"a.ZIP"}, 0, kExtractSubmenu, 4, S_OK, {"RET", Path("a.ZIP")}},
      {"an encrypted archive", {"b.twf"}, 0, kExtractSubmenu, 4, S_OK, {"RET", Path("b.twf")}},
      {"shred of a file", {"x.txt"}, 1, kSubmenu, 4, S_OK, {"SHD", Path("x.txt")}},
      {"several items, an archive first",
       {"a.ZIP", "x.txt"},
       0,
       kSubmenu,
       4,
       S_OK,
       {"ENC", Path("a.ZIP"), Path("x.txt")}},
      {"add to viewer: the paths alone",
       {"x.txt", "docs"},
       3,
       kSubmenu,
       4,
       S_OK,
       {Path("x.txt"), Path("docs")}},
      {"a signature file", {"c.twx"}, 0, kEmptySubmenu, 0, S_OK, {"CKX", Path("c.twx")}},
      {"a signature file, offset 3", {"c.twx"}, 3, kEmptySubmenu, 0, S_OK, {Path("c.twx")}},
      {"a verb text", {"x.txt"}, std::nullopt, kSubmenu, 4, E_FAIL, {}},
      {"offset 5 with one item", {"x.txt"}, 5, kSubmenu, 4, E_INVALIDARG, {}},
      {"offset 4 with one item", {"x.txt"}, 4, kSubmenu, 4, S_OK, {}},
      {"offset 5 with several", {"x.txt", "docs"}, 5, kSubmenu, 4, S_OK, {}},
      {"offset 6 with several", {"x.txt", "docs"}, 6, kSubmenu, 4, E_INVALIDARG, {}},
      {"offset 2 with several", {"x.txt", "docs"}, 2, kSubmenu, 4, S_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runner_.calls.clear();
    ComPtr<IContextMenu> menu = Make();
    std::vector<std::string> paths;
    for (const std::string& name : c.names) paths.push_back(Path(name));
    ASSERT_EQ(Initialize(menu, paths), S_OK);
    MenuHandle shell(CreatePopupMenu());
    EXPECT_EQ(menu->QueryContextMenu(shell.get(), 0, 100, 200, CMF_NORMAL), c.count);
    EXPECT_EQ(MenuTreeText(shell.get()), c.tree);

    InvokeCommandInfo info;
    info.Verb = c.offset ? VerbFromOffset(*c.offset) : "open";
    EXPECT_EQ(menu->InvokeCommand(&info), c.result);
    std::vector<Argv> expected;
    // An empty list means that no call at all is expected, not a call with the program's name
    // alone.
    if (!c.argv_after_program.empty()) {
      expected.push_back({Program()});
      expected[0].insert(expected[0].end(), c.argv_after_program.begin(), c.argv_after_program.end());
    }
    EXPECT_EQ(runner_.calls, expected);

    // The command ended the selection: nothing more is added or started.
    runner_.calls.clear();
    // Invoking without a selection succeeds and does nothing, so the result alone would not show a
    // leftover selection; the cleared list of calls does.
    EXPECT_EQ(Invoke(menu, 0), S_OK);
    EXPECT_TRUE(runner_.calls.empty());
    MenuHandle later(CreatePopupMenu());
    EXPECT_EQ(menu->QueryContextMenu(later.get(), 0, 100, 200, CMF_NORMAL), 0);
    EXPECT_EQ(GetMenuItemCount(later.get()), 0);
  }
}

// Inserting at index 1 must push "Properties" behind the handler's three entries. The shell's own
// identifiers 1 and 2 lie outside the range 100 to 200 given to the handler.
TEST_F(ContextMenuTest, TheSubmenuGoesInAtThePlaceTheShellGivesWithItsIdentifiers) {
  ComPtr<IContextMenu> menu = Make();
  ASSERT_EQ(Initialize(menu, {Path("x.txt")}), S_OK);
  MenuHandle shell(CreatePopupMenu());
  InsertMenu(shell.get(), 0, MF_BYPOSITION | MF_STRING, 1, "Open");
  InsertMenu(shell.get(), 1, MF_BYPOSITION | MF_STRING, 2, "Properties");
  EXPECT_EQ(menu->QueryContextMenu(shell.get(), 1, 100, 200, CMF_NORMAL), 4);
  EXPECT_EQ(MenuTreeText(shell.get()), std::string("Open\n") + kSubmenu + "Properties\n");
  // The entries are now Open, separator, TesserMail Desktop, separator, Properties, so the submenu
  // hangs on entry 2. Its identifiers are 100 plus the offset, and the separator at 2 puts Add to
  // viewer at 103.
  const Menu& submenu = *shell->Items[2].Popup;
  EXPECT_EQ(submenu.Items[0].Id, 100u);
  EXPECT_EQ(submenu.Items[1].Id, 101u);
  EXPECT_EQ(submenu.Items[3].Id, 103u);
}

// Needs no Initialize, as the answers depend on the offset alone.
TEST_F(ContextMenuTest, CommandStringsAreEmptyAndStayInTheBuffer) {
  ComPtr<IContextMenu> menu = Make();
  for (std::uintptr_t offset = 0; offset <= 6; ++offset) {
    // Filled with letters so that any write shows. A size of 1 leaves room for the terminator
    // only, and a refused offset must leave even the first byte alone.
    char buffer[4] = {'a', 'b', 'c', 'd'};
    const HRESULT expected = offset == 4 || offset == 6 ? E_INVALIDARG : S_OK;
    EXPECT_EQ(menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, buffer, 1), expected) << offset;
    EXPECT_EQ(buffer[0], expected == S_OK ? '\0' : 'a') << offset;
    EXPECT_EQ(buffer[1], 'b') << offset;  // nothing past a 1-byte buffer
  }
  // A null buffer of size 0 is accepted, since there is nothing to write.
  EXPECT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, nullptr, 0), S_OK);
}

// Both objects get their selection before either is invoked. If they shared it, the shred meant
// for x.txt would receive docs.
TEST_F(ContextMenuTest, EachObjectKeepsItsOwnSelection) {
  ComPtr<IContextMenu> first = Make();
  ComPtr<IContextMenu> second = Make();
  ASSERT_EQ(Initialize(first, {Path("x.txt")}), S_OK);
  ASSERT_EQ(Initialize(second, {Path("docs")}), S_OK);
  EXPECT_EQ(Invoke(first, 1), S_OK);
  EXPECT_EQ(Invoke(second, 0), S_OK);
  EXPECT_EQ(runner_.calls,
            (std::vector<Argv>{{Program(), "SHD", Path("x.txt")}, {Program(), "ENC", Path("docs")}}));
}

// Each failure follows a successful Initialize, so a selection that survived it would be shredded
// by offset 1 and show up in the calls.
TEST_F(ContextMenuTest, AFailedInitializeLeavesNoSelectionToShred) {
  ComPtr<IContextMenu> menu = Make();
  ComPtr<IShellExtInit> init;
  ASSERT_EQ(menu.As(init), S_OK);
  // No data object; a data object whose block cannot be made (an empty path).
  EXPECT_EQ(Initialize(menu, {Path("x.txt")}), S_OK);
  EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(Invoke(menu, 1), S_OK);
  // Selects again, because the Invoke before it has ended the selection in any case.
  EXPECT_EQ(Initialize(menu, {Path("x.txt")}), S_OK);
  // E_INVALIDARG is the data request's own result passed through, unlike the E_FAIL for no data
  // object.
  EXPECT_EQ(Initialize(menu, {""}), E_INVALIDARG);
  MenuHandle shell(CreatePopupMenu());
  EXPECT_EQ(menu->QueryContextMenu(shell.get(), 0, 1, 10, CMF_NORMAL), 0);
  EXPECT_EQ(GetMenuItemCount(shell.get()), 0);
  EXPECT_EQ(Invoke(menu, 1), S_OK);
  // The calls are not cleared in between, so this covers both attempts to shred.
  EXPECT_TRUE(runner_.calls.empty());
}

// The name holds quotation marks, $( ) and backquotes, and the folder a "%s". Passing through a
// shell or a format string would change them, so the recorded argv must match character for
// character.
TEST_F(ContextMenuTest, PathsAndFoldersOfAnyTextArriveWhole) {
  const std::filesystem::path odd = root_.Path() / "say \"hi\" $(touch x) `id`.txt";
  std::ofstream(odd) << "x";
  const std::string folder = Path("100%s dir") + "/";
  SetExePath(folder);
  ComPtr<IContextMenu> menu = Make();
  ASSERT_EQ(Initialize(menu, {odd.string(), Path("x.txt")}), S_OK);
  EXPECT_EQ(Invoke(menu, 0), S_OK);
  EXPECT_EQ(runner_.calls,
            (std::vector<Argv>{{folder + "TesserDesktop", "ENC", odd.string(), Path("x.txt")}}));

  // Without the program folder in the registry, the program is found by name.
  Registry user;
  // Passing false opens the key without creating it, and the assertion makes sure that the value
  // is deleted from the key the fixture wrote.
  ASSERT_TRUE(user.OpenKey(kCurrentVersionKey, false));
  user.DeleteValue("exePath");
  // The same object serves again: Initialize gives it a new selection after a command has ended
  // the last one.
  ASSERT_EQ(Initialize(menu, {Path("x.txt")}), S_OK);
  EXPECT_EQ(Invoke(menu, 3), S_OK);
  EXPECT_EQ(runner_.calls.back(), (Argv{"TesserDesktop", Path("x.txt")}));
}

TEST_F(ContextMenuTest, AFailedStartIsShownOnTheOwnerAndTheCommandStillSucceeds) {
  // The runner still records the call but reports this error as the outcome of the start.
  runner_.result = ENOENT;
  TRecordingWindow owner;
  ComPtr<IContextMenu> menu = Make();
  ASSERT_EQ(Initialize(menu, {Path("x.txt")}), S_OK);
  EXPECT_EQ(Invoke(menu, 0, &owner), S_OK);
  EXPECT_EQ(owner.shown, std::vector<std::string>{"Error|Error starting TesserMail Desktop|error"});
  // One recorded call shows that the start was tried and not repeated.
  EXPECT_EQ(runner_.calls.size(), 1u);
}

TEST_F(ContextMenuTest, TheFactoryMakesOnlyItsClassAndNoAggregate) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(server_.GetClassObject(MakeGuid("{00000000-1111-2222-3333-444444444444}"), IClassFactory::Iid,
                                   factory.PutVoid()),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(server_.GetClassObject(kContextMenuClass, IClassFactory::Iid, factory.PutVoid()), S_OK);
  ComPtr<IContextMenu> first = Make();
  // Points to itself merely to be non-null, so that the check below can see the refused call reset
  // it.
  void* object = &object;
  EXPECT_EQ(factory->CreateInstance(first.Get(), IContextMenu::Iid, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ComPtr<IShellExtInit> second;
  // Asks for the other interface first and reaches IContextMenu from it, which shows that either
  // one can be requested at creation.
  ASSERT_EQ(factory->CreateInstance(nullptr, IShellExtInit::Iid, second.PutVoid()), S_OK);
  ComPtr<IContextMenu> same;
  ASSERT_EQ(second.As(same), S_OK);
  // Both objects are alive here, so different addresses really mean different objects and not
  // reused memory.
  EXPECT_NE(same.Get(), first.Get());  // multi-instance: a new object each time

  // The library may go once no object lives, unless a factory locked it.
  EXPECT_EQ(ComServer::CanUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->LockServer(true), S_OK);
  // Every object and the factory are released, which leaves the lock as the one reason for the
  // next S_FALSE.
  for (ComPtr<IContextMenu>* held : {&first, &same}) held->Reset();
  second.Reset();
  factory.Reset();
  EXPECT_EQ(ComServer::CanUnloadNow(), S_FALSE);
  // The lock outlived the factory that set it, so a newly obtained factory can take it back. That
  // factory is released as well before the last check.
  ASSERT_EQ(server_.GetClassObject(kContextMenuClass, IClassFactory::Iid, factory.PutVoid()), S_OK);
  ASSERT_EQ(factory->LockServer(false), S_OK);
  factory.Reset();
  EXPECT_EQ(ComServer::CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace tesser
