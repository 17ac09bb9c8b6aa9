/*
 * Checks the renumbering of a graph given as a flat list of node pairs. reorder() catches the
 * numbering together with the printed bandwidths, and bandwidth_under() works out the bandwidth on
 * its own, so that the text and the numbering are tested against each other. Inputs that do not
 * describe one connected graph over all node numbers must stop the program.
 */
#include <fem/cuthill_mckee_ordering.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>

using IV = std::vector<int>;

namespace {

// Result and console output of one reordering.
struct Reordering {
  IV old2new;
  std::string output;
};

Reordering reorder(const IV &edges)
{
  testing::internal::CaptureStdout();
  IV old2new = cuthill_mckee_reordering(edges);
  return {old2new, testing::internal::GetCapturedStdout()};
}

// Largest difference of the end numbers of an edge under the numbering old2new.
int bandwidth_under(const IV &edges, const IV &old2new)
{
  int width = 0;
  for (std::size_t k = 0; k < edges.size(); k += 2)
    width = std::max(width, std::abs(old2new[edges[k]] - old2new[edges[k + 1]]));
  return width;
}

// Edges of an n x n grid of nodes whose numbers are scattered by a fixed
// multiplicative permutation (n*n prime to the multiplier).
IV scattered_grid_edges(int n, int multiplier)
{
  const int nnodes = n * n;
  const auto number = [&](int i, int j) { return (multiplier * (i * n + j)) % nnodes; };
  IV edges;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j + 1 < n) edges.insert(edges.end(), {number(i, j), number(i, j + 1)});
      if (i + 1 < n) edges.insert(edges.end(), {number(i, j), number(i + 1, j)});
    }
  return edges;
}

bool is_permutation_of_range(IV p)
{
  std::sort(p.begin(), p.end());
  IV range(p.size());
  std::iota(range.begin(), range.end(), 0);
  return p == range;
}

} // namespace

TEST(CuthillMcKee, PathStartedInTheMiddleInterleavesItsHalves)
{
  const Reordering r = reorder({0, 1, 1, 2, 2, 3, 3, 4});
  EXPECT_EQ(r.output, "NNODES = 5\noriginal bandwidth: 1\nimproved bandwidth: 2\n");
  ASSERT_EQ(r.old2new.size(), 5u);
  EXPECT_TRUE(is_permutation_of_range(r.old2new));
  // The search starts at node 5 / 2 = 2 and the order is reversed, so node 2 gets the last number.
  // Nodes 1 and 3 share 3 and 2, nodes 0 and 4 share 1 and 0; the widest edge is 4 - 2 = 2, more
  // than in the original path.
  EXPECT_EQ(r.old2new[2], 4);
  EXPECT_EQ(bandwidth_under({0, 1, 1, 2, 2, 3, 3, 4}, r.old2new), 2);
}

TEST(CuthillMcKee, ScatteredGridGetsNarrowBand)
{
  const int n = 12;
  const IV edges = scattered_grid_edges(n, 37);
  const Reordering r = reorder(edges);

  ASSERT_EQ(r.old2new.size(), static_cast<std::size_t>(n * n));
  EXPECT_TRUE(is_permutation_of_range(r.old2new));
  EXPECT_EQ(r.old2new[n * n / 2], n * n - 1);

  IV identity(n * n);
  std::iota(identity.begin(), identity.end(), 0);
  const int before = bandwidth_under(edges, identity);
  const int after = bandwidth_under(edges, r.old2new);
  EXPECT_EQ(r.output, "NNODES = " + std::to_string(n * n) + "\noriginal bandwidth: " +
                          std::to_string(before) + "\nimproved bandwidth: " +
                          std::to_string(after) + "\n");
  // A breadth-first numbering of a grid keeps neighbours within about two
  // diagonal levels of each other.
  EXPECT_LE(after, 2 * n + 1);
  // Neighbours along j were numbered 37 apart or, where the modulus wraps, 144 - 37 = 107, which
  // is above the limit of 72.
  EXPECT_GT(before, n * n / 2);
}

TEST(CuthillMcKee, RepeatedPairsAndSelfLoopsAreAccepted)
{
  const Reordering twice = reorder({0, 1, 0, 1, 1, 2});
  EXPECT_TRUE(is_permutation_of_range(twice.old2new));
  EXPECT_EQ(twice.old2new[1], 2);

  // A self-loop is how a graph of one node is written, as an empty list is refused.
  const Reordering single = reorder({0, 0});
  EXPECT_EQ(single.old2new, IV{0});
  EXPECT_EQ(single.output, "NNODES = 1\noriginal bandwidth: 0\nimproved bandwidth: 0\n");
}

TEST(CuthillMcKeeDeathTest, RejectsInputWithoutAFullConnectedGraph)
{
  // In {0, 2, 2, 3} node 1 has no edge, while {0, 1, 2, 3} uses all numbers but falls into two
  // parts. The conditions are regular expressions, hence the escapes.
  const struct {
    IV edges;
    const char *condition;
  } cases[] = {
      {{}, "!edges.empty\\(\\)"},
      {{0, 1, 2}, "edges.size\\(\\) % 2 == 0"},
      {{0, 1, -1, 1}, "min_element"},
      {{0, 2, 2, 3}, "every_node_in_some_edge\\(g\\)"},
      {{0, 1, 2, 3}, "connected_component_count\\(g\\) == 1"},
  };
  for (const auto &c : cases)
    EXPECT_DEATH(cuthill_mckee_reordering(c.edges),
                 std::string("precondition failed: .*") + c.condition +
                     ".* in cuthill_mckee_reordering \\(cuthill_mckee_ordering\\)")
        << testing::PrintToString(c.edges);
}
