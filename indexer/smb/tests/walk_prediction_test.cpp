#include "indexer/smb/walk_prediction.h"

#include <gtest/gtest.h>

namespace findlark::indexer {
namespace {

TFolderPath P(std::initializer_list<const char*> names) { return TFolderPath(names.begin(), names.end()); }

TEST(WalkPrediction, FollowsADepthFirstWalk) {
    TWalkPrediction walk;
    EXPECT_FALSE(walk.Next());
    walk.Requested(P({"pc", "share"}));
    walk.Listed(P({"pc", "share"}), {"a", "b"});
    EXPECT_EQ(walk.Next(), P({"pc", "share", "a"}));
    walk.Requested(P({"pc", "share", "a"}));
    walk.Listed(P({"pc", "share", "a"}), {"deep"});
    EXPECT_EQ(walk.Next(), P({"pc", "share", "a", "deep"}));
    walk.Requested(P({"pc", "share", "a", "deep"}));
    walk.Listed(P({"pc", "share", "a", "deep"}), {});
    // Nothing below: back up to the next sibling of the nearest folder with one left.
    EXPECT_EQ(walk.Next(), P({"pc", "share", "b"}));
}

TEST(WalkPrediction, FoldersTheWalkLeavesOutOnlyMakeAGuessWrong) {
    TWalkPrediction walk;
    walk.Requested(P({"pc", "share"}));
    walk.Listed(P({"pc", "share"}), {"a", "b", "c"});
    EXPECT_EQ(walk.Next(), P({"pc", "share", "a"}));
    // "a" and "b" were filtered out: "c" is asked for, the walk goes on from there.
    walk.Requested(P({"pc", "share", "c"}));
    walk.Listed(P({"pc", "share", "c"}), {});
    EXPECT_FALSE(walk.Next());
    // Another share starts a new walk.
    walk.Requested(P({"pc", "other"}));
    walk.Listed(P({"pc", "other"}), {"x"});
    EXPECT_EQ(walk.Next(), P({"pc", "other", "x"}));
    walk.Reset();
    EXPECT_FALSE(walk.Next());
}

}  // namespace
}  // namespace findlark::indexer
