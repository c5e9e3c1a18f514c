// Container: creation at first use, discarding holders and families, and misuse.
#include "core/state/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/notifier.h"
#include "core/state/state_holder.h"

namespace {

std::vector<std::string> gDisposed;

// Records its disposal so tests can see the order.
class Tracked : public core::Notifier<int> {
 public:
  explicit Tracked(std::string name, int initial = 0) : Notifier(initial), name_(std::move(name)) {}

 protected:
  void onDispose() override { gDisposed.push_back(name_); }

 private:
  std::string name_;
};

core::Provider<Tracked> tracked(const std::string& name) {
  return core::Provider<Tracked>(
      name, [name](core::Container&) { return core::makeHolder<Tracked>(name); });
}

const auto kA = tracked("a");
const auto kB = tracked("b");
const auto kC = tracked("c");
const auto kCount = core::stateProvider("countProvider", 3);
const core::FamilyProvider<Tracked> kChatInfo{
    "chatInfoProvider", [](core::Container&, const std::string& chatId) {
      return core::makeHolder<Tracked>("chatInfo:" + chatId);
    }};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { gDisposed.clear(); }
  core::Container container_;
};

TEST_F(ContainerTest, MakesAHolderOnceAndAFreshOneAfterDiscard) {
  auto first = container_.get(kCount);
  EXPECT_EQ(first, container_.get(kCount));
  first->set(9);
  EXPECT_TRUE(container_.contains("countProvider"));

  container_.discard(kCount);
  EXPECT_FALSE(container_.contains("countProvider"));
  EXPECT_TRUE(first->disposed()) << "an old reference stays valid but disposed";
  auto second = container_.get(kCount);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->get(), 3);
  container_.discard("neverUsedProvider");  // unknown names are ignored
}

TEST_F(ContainerTest, SessionResetDiscardsAListInOrder) {
  container_.get(kC);
  container_.get(kA);
  container_.get(kB);
  container_.get(kChatInfo, "g1");
  container_.discard({kChatInfo.name(), kB.name(), kA.name()});
  EXPECT_EQ(gDisposed, (std::vector<std::string>{"chatInfo:g1", "b", "a"}));
  EXPECT_TRUE(container_.contains("c")) << "holders not on the list stay";
}

TEST_F(ContainerTest, FamiliesKeepOneHolderPerKey) {
  auto g1 = container_.get(kChatInfo, "g1");
  auto g2 = container_.get(kChatInfo, "g2");
  EXPECT_NE(g1, g2);
  EXPECT_EQ(g1, container_.get(kChatInfo, "g1"));

  container_.discard(kChatInfo, "g1");
  EXPECT_EQ(gDisposed, (std::vector<std::string>{"chatInfo:g1"}));
  EXPECT_NE(g1, container_.get(kChatInfo, "g1"));
  EXPECT_EQ(g2, container_.get(kChatInfo, "g2"));

  container_.discard(kChatInfo);  // the whole family
  EXPECT_TRUE(g2->disposed());
  EXPECT_EQ(gDisposed.size(), 3u);
}

TEST_F(ContainerTest, HeldNamesListTheLiveHoldersAndFamiliesWithMembers) {
  EXPECT_TRUE(container_.heldNames().empty());
  container_.get(kB);
  container_.get(kCount);
  container_.get(kChatInfo, "g1");
  EXPECT_EQ(container_.heldNames(),
            (std::vector<std::string>{"b", "chatInfoProvider", "countProvider"}));
  // A family whose last member went is not state left behind.
  container_.discard(kChatInfo, "g1");
  container_.discard(kB);
  EXPECT_EQ(container_.heldNames(), (std::vector<std::string>{"countProvider"}));
}

TEST_F(ContainerTest, FactoriesMayUseOtherHoldersButNotThemselves) {
  const core::Provider<core::StateHolder<int>> doubled{
      "doubledProvider", [](core::Container& c) {
        return core::makeHolder<core::StateHolder<int>>(c.get(kCount)->get() * 2);
      }};
  EXPECT_EQ(container_.get(doubled)->get(), 6);

  const core::Provider<core::StateHolder<int>>* selfRef = nullptr;
  const core::Provider<core::StateHolder<int>> cyclic{
      "cyclicProvider", [&selfRef](core::Container& c) { return c.get(*selfRef); }};
  selfRef = &cyclic;
  EXPECT_THROW(container_.get(cyclic), std::logic_error);
  EXPECT_FALSE(container_.contains("cyclicProvider"));

  const auto sameNameOtherType = core::stateProvider("countProvider", "x");
  EXPECT_THROW(container_.get(sameNameOtherType), std::logic_error);
}

TEST_F(ContainerTest, DestructionDisposesNewestFirst) {
  {
    core::Container c;
    c.get(kA);
    c.get(kB);
    c.get(kChatInfo, "x");
  }
  EXPECT_EQ(gDisposed, (std::vector<std::string>{"chatInfo:x", "b", "a"}));
}

}  // namespace
