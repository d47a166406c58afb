/*
 * Checks that a map is empty until both its width and its height are set, and that clearing it
 * leaves a copy made earlier with its values.
 */
#include "model/persistence_map.h"

#include <gtest/gtest.h>

using lumivex::TPersistenceMap;

TEST(PersistenceMap, EmptyUntilItHasASize)
{
    TPersistenceMap map;
    EXPECT_TRUE(map.IsEmpty());
    map.Width = 3;
    EXPECT_TRUE(map.IsEmpty());
    map.Height = 1;
    EXPECT_FALSE(map.IsEmpty());
}

TEST(PersistenceMap, MaxIsTheLargestChannelAndClearResetsAll)
{
    TPersistenceMap map;
    map.Width = 2;
    map.Height = 1;
    map.R = {{1, 510}, 510};
    map.G = {{765, 0}, 765};
    map.B = {{0, 0}, 0};
    EXPECT_EQ(map.MaxValue(), 765.0);
    // The largest value, 765, is three seconds at the full level: 765 / 255 = 3.
    EXPECT_EQ(map.MaxSeconds(), 3.0);

    TPersistenceMap copy = map; // shares the arrays
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_TRUE(map.R.Values.isEmpty());
    EXPECT_EQ(map.MaxValue(), 0.0);
    EXPECT_EQ(copy.G.Values[0], 765);
}
