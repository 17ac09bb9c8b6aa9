/*
 * Pins down the index helpers with small hand-checked vectors: sorting permutations and their
 * inverses, renumbering, operations on pairs, printing, and the aborts on invalid input.
 */
#include <fem/utils.h>

#include <gtest/gtest.h>

#include <sstream>

using IV = std::vector<int>;

TEST(Utils, IndexSorts)
{
  EXPECT_EQ(sort_indexes(IV{30, 10, 20}), (IV{1, 2, 0}));
  EXPECT_EQ(sort_indexes_desc(std::vector<double>{0.5, 2.0, 1.0}), (IV{1, 2, 0}));
  EXPECT_TRUE(sort_indexes(IV{}).empty());
}

TEST(Utils, InverseOfInverseIsInput)
{
  const IV p{2, 0, 1};
  EXPECT_EQ(inverse_indexes(p), (IV{1, 2, 0}));
  EXPECT_EQ(inverse_indexes(inverse_indexes(p)), p);
}

TEST(Utils, ReNumberEntries)
{
  // Each entry becomes its position in the list: 0 stands at position 1 of {2, 0, 1}, 1 at
  // position 2, and 2 at position 0.
  IV x{0, 1, 2, 2};
  reNumberEntries(IV{2, 0, 1}, x);
  EXPECT_EQ(x, (IV{1, 2, 0, 0}));

  IV y{0, 2, 1};
  reNumberEntries(IV{0, 1, 2}, y);
  EXPECT_EQ(y, (IV{0, 2, 1}));

  IV empty;
  reNumberEntries(IV{}, empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Utils, PermutePairsAndSortPairs)
{
  std::vector<double> xy{1.0, 2.0, 3.0, 4.0};
  permute_2(IV{1, 0}, xy);
  EXPECT_EQ(xy, (std::vector<double>{3.0, 4.0, 1.0, 2.0}));

  // Sorting works within each pair, not across pairs, and the unpaired 9 stays.
  IV pairs{3, 1, 2, 5, 9};
  sortAscending_2(pairs);
  EXPECT_EQ(pairs, (IV{1, 3, 2, 5, 9}));
}

TEST(Utils, PrintOperator)
{
  std::ostringstream out;
  out << IV{4, 7};
  EXPECT_EQ(out.str(), "4  7  ");
}

TEST(UtilsDeathTest, Preconditions)
{
  // Entry 3 is one past the valid range 0 to 2.
  IV x{0, 3};
  EXPECT_DEATH(reNumberEntries(IV{2, 0, 1}, x),
               "precondition failed: .*max_element.* < .*old2new.size\\(\\).* in reNumberEntries \\(utils\\)");
  std::vector<double> xy{1.0, 2.0, 3.0};
  EXPECT_DEATH(permute_2(IV{1, 0}, xy),
               "precondition failed: x.size\\(\\) == 2 \\* old2new.size\\(\\) in permute_2 \\(utils\\)");
}
