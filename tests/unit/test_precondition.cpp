/*
 * Pins down the text that failures of the fem library carry. A death test runs a violated
 * FEM_PRECONDITION and matches its message, and two table tests feed the helpers that cut the
 * function name and the module name out of compiler strings. The last test builds InputError
 * objects and compares the joined message with the separate accessors.
 */
#include <fem/precondition.h>

#include <fem/input_error.h>

#include <gtest/gtest.h>

namespace {

struct Widget {
  // Being a member inside an unnamed namespace puts {anonymous}:: into the signature, so the
  // message test also covers that prefix.
  void Resize(int n) const { FEM_PRECONDITION(n >= 0); }
};

} // namespace

TEST(Precondition, NamesConditionFunctionAndModule)
{
  Widget w;
  // A condition that holds must let the call return; an abort here would end the test program
  // itself.
  w.Resize(3);
  EXPECT_DEATH(w.Resize(-1),
               "precondition failed: n >= 0 in \\{anonymous\\}::Widget::Resize \\(test_precondition\\)");
}

TEST(Precondition, FunctionNameFromPrettySignature)
{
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
  // The name stops at the first dot after the last slash, so geom.internal.h gives geom, not
  // geom.internal.
  EXPECT_EQ(module_name("fem/geom.internal.h"), "geom");
  EXPECT_EQ(module_name("cuthill_mckee_ordering.cpp"), "cuthill_mckee_ordering");
}

TEST(InputError, MessageNamesFileLineAndPlaceThatAreGiven)
{
  struct Case {
    InputError error;
    const char *message;
    const char *file;
    int line;
    const char *where;
  };
  const Case cases[] = {
      {InputError("mesh.txt", "", "cannot open the mesh file"), "mesh.txt: cannot open the mesh file",
       "mesh.txt", 0, ""},
      {InputError("case.json", "/time/step", "expected a positive number, found 0"),
       "case.json: /time/step: expected a positive number, found 0", "case.json", 0, "/time/step"},
      {InputError("mesh.txt", 3, "coordinate 1 of node 2", "expected a finite real number, found \"x\""),
       "mesh.txt: line 3: coordinate 1 of node 2: expected a finite real number, found \"x\"", "mesh.txt",
       3, "coordinate 1 of node 2"},
      {InputError("mesh.txt", 8, "", "100 boundary edges need 400 further numbers"),
       "mesh.txt: line 8: 100 boundary edges need 400 further numbers", "mesh.txt", 8, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(std::string(c.error.what()), c.message);
    EXPECT_EQ(c.error.File(), c.file);
    EXPECT_EQ(c.error.Line(), c.line);
    EXPECT_EQ(c.error.Where(), c.where);
  }
  // Callers that handle any run-time failure handle bad input too.
  EXPECT_THROW(throw InputError("f", "", "x"), std::runtime_error);
}
