// The SavedVariables workaround: linking an account's SavedVariables folder
// into the add-on. Real links where the system can make them; where it cannot
// (junctions under Wine) a fake that remembers what it made.
#include <fstream>
#include <set>

#include "base/read_file.h"
#include "companion/agent_fixture.h"
#include "companion/placeholder.h"
#include "platform/folder_link.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

class AgentLinkTest : public AgentFixture {
 protected:
  void SetUp() override {
    AgentFixture::SetUp();
    fs::create_directories(tmp_.path() / "probe-target");
    real_links_ = !MakeFolderLink(tmp_.path() / "probe-link", tmp_.path() / "probe-target");
  }

  // The system's links while real_links_ holds, else a fake that remembers
  // what it made.
  Agent::FolderLinks Links() override {
    return {
        [this](const fs::path& link, const fs::path& target) -> Error {
          if (real_links_) return MakeFolderLink(link, target);
          if (fail_with_) return Error::New("mklink " + PathToUtf8(link) + ": " + fail_with_);
          fs::create_directory(link);
          made_[PathToUtf8(link)] = PathToUtf8(target);
          return Error();
        },
        [this](const fs::path& p) {
          return real_links_ ? IsLink(p) : made_.contains(PathToUtf8(p));
        },
    };
  }
  void UseFakeLinks() { real_links_ = false; }

  fs::path Link() { return Flavor() / "Interface" / "AddOns" / "Brisvane" / "SavedVariables"; }
  fs::path Target(const std::string& account) { return SvPath(account).parent_path(); }
  // Where the link leads, or empty text when there is none.
  std::string LinkTarget() {
    if (!real_links_) return made_.contains(PathToUtf8(Link())) ? made_[PathToUtf8(Link())] : "";
    std::error_code ec;
    fs::path t = fs::read_symlink(Link(), ec);
    return ec ? "" : PathToUtf8(t);
  }
  void Fix() { Peer().FixSavedVars({root_, "_retail_"}); }
  std::string Linked(const std::string& account) {
    return "T linked " + PathToUtf8(Link()) + " -> " + PathToUtf8(Target(account)) +
           " (SavedVariables workaround)";
  }

  bool real_links_ = false;
  const char* fail_with_ = nullptr;
  std::map<std::string, std::string> made_;
};

TEST_F(AgentLinkTest, LinksTheNewestAccountOnceAndLeavesItAlone) {
  AddAddon();
  WriteSv("OLD", "x", 1);
  WriteSv("NEW Ä %&", "x", 2);
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("NEW Ä %&")));
  EXPECT_EQ(Log(), std::vector<std::string>{Linked("NEW Ä %&")});
  WriteSv("OLD", "x", 3);  // now newer: the link stays as it is
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("NEW Ä %&")));
  EXPECT_EQ(Log().size(), 1u);
}

// A link left pointing at an account folder that was renamed or deleted is
// not repaired: like any link found there, it is left as it is. Once the
// player deletes it, the next pass links anew.
TEST_F(AgentLinkTest, ALinkToAGoneAccountIsLeftUntilDeleted) {
  AddAddon();
  WriteSv("OLD", "x", 1);
  Fix();
  ASSERT_EQ(LinkTarget(), PathToUtf8(Target("OLD")));
  const fs::path accounts = Flavor() / "WTF" / "Account";
  fs::rename(accounts / "OLD", accounts / "RENAMED");
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("OLD")));
  fs::remove_all(accounts / "RENAMED");
  WriteSv("OTHER", "x", 2);
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("OLD")));
  EXPECT_EQ(Log(), std::vector<std::string>{Linked("OLD")});

  fs::remove(Link());
  made_.clear();
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("OTHER")));
  EXPECT_EQ(Log(), (std::vector<std::string>{Linked("OLD"), Linked("OTHER")}));
}

// A pass that finds the link looks no further, but it looks every pass: the
// link taken away, the add-on reinstalled over it with its placeholder, or
// the add-on removed, each is seen at the next pass.
TEST_F(AgentLinkTest, EveryPassSeesWhatBecameOfTheLink) {
  const fs::path addon = Flavor() / "Interface" / "AddOns" / "Brisvane";
  auto unlink = [&] {
    fs::remove(Link());
    made_.erase(PathToUtf8(Link()));
  };
  AddAddon();
  WriteSv("FIRST", "x", 1);
  Pass();
  ASSERT_EQ(LinkTarget(), PathToUtf8(Target("FIRST")));
  Pass();
  EXPECT_EQ(Log(), std::vector<std::string>{Linked("FIRST")});

  WriteSv("SECOND", "x", 2);
  unlink();  // by the player
  Pass();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("SECOND")));

  unlink();  // an update of the add-on brings its placeholder back
  fs::create_directories(Link());
  std::ofstream(Link() / "Brisvane.lua", std::ios::binary)
      << "-- Brisvane: SavedVariables placeholder.";
  Pass();
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("SECOND")));

  unlink();  // the add-on removed
  fs::remove_all(addon);
  Pass();
  EXPECT_EQ(LinkTarget(), "");
  EXPECT_FALSE(fs::exists(addon));
  EXPECT_EQ(Log(), (std::vector<std::string>{Linked("FIRST"), Linked("SECOND"), Linked("SECOND")}));
}

TEST_F(AgentLinkTest, PlaceholdersAreReplacedAnythingElseIsLeftAlone) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    bool replaced;
  } cases[] = {
      {{{"Brisvane.lua", "-- Brisvane: SavedVariables placeholder. Do not edit."}}, true},
      {{{"Brisvane.lua", "\xEF\xBB\xBF-- Brisvane: SavedVariables placeholder."}}, true},
      {{{"Brisvane.lua", "-- Brisvane: SavedVariables placeholder."}, {"other.txt", ""}}, false},
      {{{"Brisvane.lua", "BrisvaneDB = {}"}}, false},
      {{{"brisvane.lua", "-- Brisvane: SavedVariables placeholder."}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(Flavor());
    made_.clear();
    AddAddon();
    WriteSv("ACC", "x");
    fs::create_directories(Link());
    for (const auto& [name, text] : c.files) std::ofstream(Link() / name, std::ios::binary) << text;
    Fix();
    EXPECT_EQ(LinkTarget().empty(), !c.replaced) << (c.files.empty() ? "" : c.files[0].second);
    if (!c.replaced) {
      EXPECT_TRUE(fs::is_directory(Link()));
    }
  }
}

TEST_F(AgentLinkTest, WithoutSavedVariablesFilesOnlyASingleAccountIsLinked) {
  AddAddon();
  fs::path accounts = Flavor() / "WTF" / "Account";
  fs::create_directories(accounts / "SavedVariables");  // the account-wide folder: no account
  fs::create_directories(accounts / "ONE" / "SavedVariables");
  fs::create_directories(accounts / "NOSV");
  Fix();
  EXPECT_EQ(LinkTarget(), PathToUtf8(accounts / "ONE" / "SavedVariables"));

  fs::remove_all(Flavor());
  made_.clear();
  AddAddon();
  fs::create_directories(accounts / "ONE" / "SavedVariables");
  fs::create_directories(accounts / "TWO" / "SavedVariables");
  Fix();
  EXPECT_EQ(LinkTarget(), "");
}

// An add-on unpacked by hand into "Interface/Addons", and the game's folders
// in another case ("wtf/account/.../savedvariables"): the game finds them
// through Wine, so the link goes into that add-on folder and to that account.
TEST_F(AgentLinkTest, GameFoldersInAnotherCase) {
  UseFakeLinks();
  fs::create_directories(Flavor() / "Interface" / "Addons" / "Brisvane");
  fs::path sv = Flavor() / "wtf" / "account" / "ACC" / "savedvariables";
  fs::create_directories(sv);
  std::ofstream(sv / "Brisvane.lua") << "x";
  Fix();
  ASSERT_EQ(made_.size(), 1u);
  const auto& [link, target] = *made_.begin();
  EXPECT_TRUE(fs::is_directory(PathFromUtf8(link).parent_path())) << link;
  EXPECT_TRUE(fs::equivalent(PathFromUtf8(target), sv)) << target;
}

TEST_F(AgentLinkTest, ARepeatedFailureIsLoggedOnce) {
  UseFakeLinks();
  AddAddon();
  fail_with_ = "Access is denied";
  WriteSv("ACC", "x");
  Fix();
  Fix();
  ASSERT_EQ(Log().size(), 1u);
  std::string prefix = "T SavedVariables workaround for " + JoinPath(root_, "_retail_") +
                       ": mklink " + PathToUtf8(Link()) + ": ";
  EXPECT_TRUE(Log()[0].starts_with(prefix)) << Log()[0];

  fail_with_ = "The media is write protected";  // a new message is logged again
  Fix();
  ASSERT_EQ(Log().size(), 2u);
  fail_with_ = nullptr;
  Fix();  // success is always logged
  EXPECT_EQ(Log().back(), Linked("ACC"));
}

TEST_F(AgentLinkTest, NothingWithoutTheAddonOrWhenSwitchedOff) {
  WriteSv("ACC", "x");
  Fix();
  EXPECT_EQ(LinkTarget(), "");
  AddAddon();
  cfg_->SetFlags(false, true);
  Pass();
  EXPECT_EQ(LinkTarget(), "");
  cfg_->SetFlags(true, true);
  Pass();  // a pass applies it, paired or not
  EXPECT_EQ(LinkTarget(), PathToUtf8(Target("ACC")));
}

}  // namespace
}  // namespace bv
