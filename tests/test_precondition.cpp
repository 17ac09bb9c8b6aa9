/*
 * Checks what a failed precondition or an input error writes to standard error and how the process
 * then ends. The failing calls run in child processes of GoogleTest's death tests, so the test
 * program itself goes on. The helpers that cut function and module names out of longer strings are
 * called directly.
 */
#include "precondition.h"

#include <gtest/gtest.h>

namespace {

struct Widget {
  void Resize(int n) const { FEM_PRECONDITION(n >= 0); }
};

} // namespace

TEST(Precondition, NamesConditionFunctionAndModule)
{
  Widget w;
  w.Resize(3);
  // The expected text is a regular expression, hence the escaped braces and parentheses;
  // {anonymous} is GCC's spelling of an unnamed namespace.
  EXPECT_DEATH(w.Resize(-1),
               "precondition failed: n >= 0 in \\{anonymous\\}::Widget::Resize \\(test_precondition\\)");
}

TEST(Precondition, FunctionNameFromPrettySignature)
{
  // The last case is the hard one: blanks and commas inside template arguments and the parentheses
  // of operator() must not end the name.
  const std::pair<const char *, const char *> cases[] = {
      {"void Mesh::SetValues(std::vector<double>&, const std::function<double(double, double)>&) const",
       "Mesh::SetValues"},
      {"Mesh::Mesh(const std::string&)", "Mesh::Mesh"},
      {"std::vector<int> Mesh::TopNodes() const", "Mesh::TopNodes"},
      {"double dscapr(const std::vector<double>&, const std::vector<double>&)", "dscapr"},
      {"std::map<int, double> Table<int, double>::operator()(int) const",
       "Table<int, double>::operator()"},
  };
  for (const auto &[pretty, expected] : cases)
    EXPECT_EQ(qualified_function_name(pretty), expected) << pretty;
}

TEST(Precondition, ModuleIsFileBaseName)
{
  EXPECT_EQ(module_name("/src/fem/geom.cpp"), "geom");
  EXPECT_EQ(module_name("getmatrix.h"), "getmatrix");
  // A module split by job names every part after the module.
  EXPECT_EQ(module_name("/src/fem/geom.io.cpp"), "geom");
  EXPECT_EQ(module_name("fem/geom.internal.h"), "geom");
  EXPECT_EQ(module_name("cuthill_mckee_ordering.cpp"), "cuthill_mckee_ordering");
}

TEST(InputError, NamesFileAndExitsWithFailure)
{
  EXPECT_EXIT(input_error("mesh.txt", "expected 4 header integers, found end of file"),
              testing::ExitedWithCode(1), "mesh.txt: expected 4 header integers");
}
