// Case files on Gmsh meshes: a manufactured solution on the two-material
// hexagon, read from every file flavour with materials, initial values, the
// report and the boundary entries given by name; and the case files and
// meshes refused, with their messages.
#include "case_run_support.h"
#include "gmsh_fixtures.h"
#include <fem/console.h>
#include <fem/gmsh_mesh.h>
#include <fem/input_error.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Outcome = CaseOutcome;

// Replaces each occurrence of from, which must not be empty. The search resumes behind the
// inserted text, so to may contain from: turning "mesh": into "refine": 2, "mesh": would otherwise
// find its own result again and never end.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
  for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// ---------------------------------------------------------------------------
// u = 1 + 5x + 3y left of x = 1 (steel, k = 2) and 6 + 2(x - 1) + 3y right of
// it (copper, k = 5): continuous, with the same normal flux k du/dx = 10 on
// both sides of the material line, so it solves the steady problem, and the
// transient one from itself as initial field. Linear triangles whose edges
// follow the material line represent it exactly, and the loads of its
// boundary values are exact: the discrete solution is u to rounding.

double exact(double x, double y) { return x < 1 ? 1 + 5 * x + 3 * y : 6 + 2 * (x - 1) + 3 * y; }

// The heat entering through each side is k grad u . n with its outward normal n.
const char *const hexagon_case = R"json({
  "mesh": "MESH",
  "materials": {"steel": {"conductivity": 2, "heat_capacity": 3},
                "copper": {"conductivity": 5, "heat_capacity": 1}},
  "initial": {"subdomains": {"steel": "1 + 5*x + 3*y", "copper": "6 + 2*(x - 1) + 3*y"}},
  "boundary": [
    {"group": "bottom", "type": "neumann", "flux": -6},
    {"group": "ramp", "type": "neumann", "flux": "5*(2*0.4 - 3)/sqrt(1.16)"},
    {"group": "roof", "type": "robin", "coefficient": 4, "ambient": "1 + 5*x + 3*y + 2*(5*(-0.2) + 3*1.2)/sqrt(1.48)/4"},
    {"group": ["east", "west"], "type": "dirichlet", "value": "x < 1 ? 1 + 5*x + 3*y : 6 + 2*(x - 1) + 3*y"}
  ],
  "time": {"step": 0.5, "end": 1},
  "report": {"subdomain": "copper", "above": 7},
  "solver": {"method": "direct"},
  "output": {"final": "u_end.txt"}
})json";

class GmshCase : public testing::Test
{
protected:
  // The flavour's name is part of the file name, so the meshes of several flavours can lie side by
  // side in the scratch directory.
  std::string Hexagon(const MshFlavour &flavour) const
  {
    const std::string file = dir.File(std::string("hexagon-") + flavour.name + ".msh");
    make_gmsh_mesh(data_file("gmsh/two_materials.geo"), file, flavour);
    return file;
  }

  ScratchDir dir;
};

TEST_F(GmshCase, ManufacturedSolutionOnTwoMaterialsFromEveryFlavour)
{
  for (const MshFlavour &flavour : msh_flavours()) {
    SCOPED_TRACE(flavour.name);
    const std::string mesh_file = Hexagon(flavour);
    // The fluxes in the case follow from the exact field. At the bottom k = 2, du/dy = 3 and n =
    // (0, -1) give -6. On the ramp k = 5 and n = (0.4, -1)/sqrt(1.16) give about -10.21. On the
    // roof n = (-0.2, 1.2)/sqrt(1.48) gives about 4.27, which divided by the coefficient 4 is what
    // the ambient value adds to u. Changing the geometry or a conductivity means working these out
    // again.
    const std::string case_file = dir.Write("hexagon.json", replaced(hexagon_case, "MESH", mesh_file));
    const Outcome outcome = run_case_file(case_file);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // Exit status 0 alone is not enough: a warning on the error stream fails the test too.
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(contains(outcome.out, "% of elements above temperature 7")) << outcome.out;

    // The mesh is read a second time for its node coordinates. The verbosity is lowered only
    // around this read and put back before the next flavour's run.
    fem::SetVerbosity(fem::Verbosity::quiet);
    const fem::GmshMesh read = fem::ReadGmshMesh(mesh_file);
    fem::SetVerbosity(fem::Verbosity::normal);
    const std::vector<double> u = read_numbers(dir.File("u_end.txt"));
    // The final field is compared by position, value n with node n, so the lengths must agree
    // before u is indexed.
    ASSERT_EQ(static_cast<int>(u.size()), read.mesh.Nnodes());
    const std::vector<double> &xc = read.mesh.GetCoords();
    double largest = 0.0;
    for (int n = 0; n < read.mesh.Nnodes(); ++n)
      largest = std::max(largest, std::abs(u[n] - exact(xc[2 * n], xc[2 * n + 1])));
    // The field is linear on each side of the material line, so there is no discretisation error
    // to allow for. A larger error points to a material, initial value or boundary entry on the
    // wrong part, not to a coarse mesh.
    EXPECT_LE(largest, 1e-9);
  }
}

TEST_F(GmshCase, BoundaryGroupsFollowTheRefinement)
{
  // Refined twice, the halves of every group's edges must keep their entry
  // for the field to stay exact at every node of the refined mesh.
  const std::string mesh_file = Hexagon(msh_flavours().front());
  // The inner call fills in the mesh path, the outer one puts the refinement in front of the
  // "mesh" key, which occurs once in the case.
  const std::string case_file = dir.Write(
      "hexagon.json", replaced(replaced(hexagon_case, "MESH", mesh_file), R"("mesh": )", R"("refine": 2, "mesh": )"));
  const Outcome outcome = run_case_file(case_file);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  fem::SetVerbosity(fem::Verbosity::quiet);
  const fem::GmshMesh read = fem::ReadGmshMesh(mesh_file);
  // The refinement is repeated here to get the coordinates of the new nodes. It must number them
  // as the run does, because the values are again matched by position.
  const RefinedMesh once(read.mesh);
  // Given a RefinedMesh, the constructor call would pick the copy constructor. The cast selects
  // the one that refines; without it twice would have the nodes of once, and the count below would
  // not match.
  const RefinedMesh twice(static_cast<const Mesh &>(once)); // refined, not copied
  fem::SetVerbosity(fem::Verbosity::normal);
  const std::vector<double> u = read_numbers(dir.File("u_end.txt"));
  ASSERT_EQ(static_cast<int>(u.size()), twice.Nnodes());
  const std::vector<double> &xc = twice.GetCoords();
  double largest = 0.0;
  for (int n = 0; n < twice.Nnodes(); ++n)
    largest = std::max(largest, std::abs(u[n] - exact(xc[2 * n], xc[2 * n + 1])));
  EXPECT_LE(largest, 1e-9);
}

// ---------------------------------------------------------------------------
// Refused case files and meshes: exit status 1 before the first step, with
// the file, the key path where there is one, and what was found.

struct RefusedCase {
  // Only labels the trace of a failure. Two rows may share it, as those for the material line do.
  const char *what;
  std::string json;     // MESH: the hexagon; TEXT: a text mesh; OTHER: the mesh of `geometry`
  std::string message;  // a part of the message; PATH: the scratch directory
  // The default lets the rows on the other two meshes leave this member out.
  std::string geometry = ""; // for OTHER
};

// A fragment of a JSON object that ends in a comma, so something must follow it; time_end has no
// comma and therefore comes last. Both materials of the hexagon are covered, so that a row built
// on it is refused for its own fault and not for a missing material.
const std::string materials = R"("materials": {"steel": {"conductivity": 1, "heat_capacity": 1}, "copper": {"conductivity": 1, "heat_capacity": 1}}, )";
const std::string time_end = R"("time": {"step": 1, "end": 1})";

// Wraps the fragments in an object: materials and time_end give {"mesh": "MESH", "materials":
// {...}, "time": {...}}. The default is a mark that the test replaces by a path later; a caller
// may also pass a real path.
std::string with_mesh(const std::string &rest, const std::string &mesh = "MESH")
{
  return R"({"mesh": ")" + mesh + R"(", )" + rest + "}";
}

// The entry becomes the only one of the array, which is why the expected key paths start with
// /boundary/0.
std::string boundary(const std::string &entry) { return materials + R"("boundary": [)" + entry + "], " + time_end; }

// Curve 5, the "crack", runs from (0.25, 0.5) to (0.75, 0.5) within surface 1, so it has triangles
// of one subdomain on both sides. Surface 2, from x = 1 to x = 2, belongs to no physical surface.
// The "far side" at x = 2 bounds only that surface, so its ends are nodes of no triangle that
// counts.
const char *const square_with_curves = R"(
Point(1) = {0, 0, 0, 0.25}; Point(2) = {1, 0, 0, 0.25}; Point(3) = {1, 1, 0, 0.25}; Point(4) = {0, 1, 0, 0.25};
Point(5) = {0.25, 0.5, 0, 0.25}; Point(6) = {0.75, 0.5, 0, 0.25};
Point(7) = {2, 0, 0, 0.25}; Point(8) = {2, 1, 0, 0.25};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1}; Line(5) = {5, 6};
Line(6) = {2, 7}; Line(7) = {7, 8}; Line(8) = {8, 3};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1}; Curve{5} In Surface{1};
Curve Loop(2) = {6, 7, 8, -2}; Plane Surface(2) = {2};
Physical Surface("plate", 1) = {1};
Physical Curve("crack", 1) = {5};
Physical Curve("far side", 2) = {7};
Physical Curve("sides", 3) = {1, 3, 4};
Mesh.SaveAll = 1;
)";

TEST_F(GmshCase, RefusedCaseFilesAndMeshesStopBeforeTheFirstStep)
{
  // One hexagon serves all rows that name MESH; only the case file is written anew for each.
  const std::string hexagon = Hexagon(msh_flavours()[0]);
  // A single triangle is enough, as its row is about a mesh without named groups.
  const std::string text_mesh = dir.Write("square.txt", "3 2 1 3\n0 0\n1 0\n0 1\n1 2 3\n3\n1 2\n2 3\n3 1\n1 0\n1 0\n1 0\n");
  // The text common to the rows on the material line. The start of the message, with the key path
  // and the line element, is checked by separate rows.
  const std::string between = "is not an outer edge: it lies between subdomains 1 (\"steel\") and 2 (\"copper\"); "
                              "boundary entries apply to outer edges only";
  // The names are expected in this order, so reordering the physical curves of the geometry
  // changes the message.
  const std::string curve_names =
      "(its names: \"bottom\", \"ramp\", \"east\", \"roof\", \"west\", \"material line\")";
  // Each row should hold one fault, since a single message is expected. The first names a
  // subdomain file that is never written: the key itself has to be refused, not the missing file.
  // A message is searched for as one piece, so where the middle of it is left open the same case
  // appears twice, once for its start and once for its end.
  const std::vector<RefusedCase> cases = {
      {"subdomains beside a Gmsh mesh", with_mesh(R"("subdomains": "none_sd.txt", )" + materials + time_end),
       "/subdomains: not allowed beside the Gmsh mesh \"MESH\": its physical surfaces are the subdomains"},
      {"unknown material name", with_mesh(R"("materials": {"brass": {"conductivity": 1, "heat_capacity": 1}}, )" + time_end),
       "/materials/brass: no physical surface of \"MESH\" is named \"brass\" (its names: \"steel\", \"copper\")"},
      {"a subdomain by number and by name",
       with_mesh(R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}, "steel": {"conductivity": 2, "heat_capacity": 1}}, )" + time_end),
       "/materials/steel: names subdomain 1 (\"steel\"), which has a material already"},
      {"unknown initial subdomain", with_mesh(materials + R"("initial": {"subdomains": {"tin": 1}}, )" + time_end),
       "/initial/subdomains/tin: no physical surface of \"MESH\" is named \"tin\""},
      {"unknown stop subdomain", with_mesh(materials + R"("stop": {"subdomain": "coffee", "above": 50, "share": 60}, )" + time_end),
       "/stop/subdomain: no physical surface of \"MESH\" is named \"coffee\" (its names: \"steel\", \"copper\")"},
      {"report subdomain of another type", with_mesh(materials + R"("report": {"subdomain": true, "above": 50}, )" + time_end),
       "/report/subdomain: expected a subdomain number or the name of a physical surface, found a boolean"},
      {"unknown group", with_mesh(boundary(R"({"group": "top", "type": "dirichlet", "value": 1})")),
       "/boundary/0/group: no physical curve of \"MESH\" is named \"top\" " + curve_names},
      {"unknown group in a list", with_mesh(boundary(R"({"group": ["roof", "sky"], "type": "dirichlet", "value": 1})")),
       "/boundary/0/group/1: no physical curve of \"MESH\" is named \"sky\""},
      {"an empty list of groups", with_mesh(boundary(R"({"group": [], "type": "dirichlet", "value": 1})")),
       "/boundary/0/group: expected the name of a physical curve or a non-empty list of them, found an empty list"},
      {"where and group", with_mesh(boundary(R"({"where": "outer", "group": "roof", "type": "dirichlet", "value": 1})")),
       "/boundary/0: gives both \"where\" and \"group\"; an entry selects its edges by one of them"},
      {"a group of a text mesh", with_mesh(R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}}, "boundary": [{"group": "roof", "type": "neumann", "flux": 1}], )" + time_end, "TEXT"),
       "/boundary/0/group: the mesh \"TEXT\" is a text mesh without named boundary groups"},
      {"the material line, dirichlet", with_mesh(boundary(R"({"group": "material line", "type": "dirichlet", "value": 1})")),
       "/boundary/0/group: line element"},
      {"the material line, dirichlet", with_mesh(boundary(R"({"group": "material line", "type": "dirichlet", "value": 1})")),
       between},
      {"the material line, neumann", with_mesh(boundary(R"({"group": "material line", "type": "neumann", "flux": 1})")), between},
      {"the material line, robin",
       with_mesh(boundary(R"({"group": "material line", "type": "robin", "coefficient": 1, "ambient": 1})")), between},
      {"the material line in a list, coupling",
       with_mesh(boundary(R"({"group": ["roof", "material line"], "type": "coupling"})")),
       "/boundary/0/group/1: line element"},
      {"a curve inside a subdomain",
       with_mesh(R"("materials": {"plate": {"conductivity": 1, "heat_capacity": 1}}, "boundary": [{"group": "crack", "type": "dirichlet", "value": 1}], )" + time_end, "OTHER"),
       "is not an outer edge: it lies inside subdomain 1 (\"plate\"); boundary entries apply to outer edges only",
       square_with_curves},
      {"a curve off the counted triangles",
       with_mesh(R"("materials": {"plate": {"conductivity": 1, "heat_capacity": 1}}, "boundary": [{"group": "far side", "type": "neumann", "flux": 1}], )" + time_end, "OTHER"),
       "/boundary/0/group: line element", square_with_curves},
      {"a curve off the counted triangles: why",
       with_mesh(R"("materials": {"plate": {"conductivity": 1, "heat_capacity": 1}}, "boundary": [{"group": "far side", "type": "neumann", "flux": 1}], )" + time_end, "OTHER"),
       "of physical curve 2 (\"far side\") is not an outer edge: an end of it is a node of no triangle of the mesh",
       square_with_curves},
      {"a subdomain without material (by number)",
       with_mesh(R"("materials": {"steel": {"conductivity": 1, "heat_capacity": 1}}, )" + time_end),
       "/materials: the mesh has elements in subdomain 2, which has no material"},
  };
  for (const RefusedCase &refused : cases) {
    SCOPED_TRACE(refused.what);
    std::string mesh = hexagon;
    // The mark is looked for with its quotes, so it counts only as a whole JSON string. A row
    // without TEXT or OTHER keeps the hexagon.
    if (contains(refused.json, "\"TEXT\"")) mesh = text_mesh;
    if (contains(refused.json, "\"OTHER\"")) {
      // The geometry is written and meshed again for every row that uses it, under the same two
      // names, so a row never sees the mesh of an earlier one.
      const std::string geo = dir.Write("other.geo", refused.geometry);
      mesh = dir.File("other.msh");
      make_gmsh_mesh(geo, mesh, msh_flavours()[0]);
    }
    std::string json = refused.json;
    // A row's JSON holds one of the three marks, so the other two passes change nothing. The
    // quotes are matched and put back, which leaves the path a valid JSON string.
    for (const char *mark : {"MESH", "TEXT", "OTHER"}) json = replaced(json, std::string("\"") + mark + "\"", "\"" + mesh + "\"");
    const std::string case_file = dir.Write("refused.json", json);
    const Outcome outcome = run_case_file(case_file);
    EXPECT_EQ(outcome.status, 1);
    std::string message = refused.message;
    // In the messages the marks are replaced without their quotes; a message without a mark stays
    // as it is.
    for (const char *mark : {"MESH", "TEXT", "OTHER"}) message = replaced(message, mark, mesh);
    // rfind with position 0 tests for a prefix: the error must open with the case file, even where
    // the mesh is what does not fit.
    EXPECT_EQ(outcome.err.rfind(case_file + ": ", 0), 0u) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, message)) << outcome.err;
    EXPECT_FALSE(contains(outcome.out, "solid-heat: ")) << outcome.out;
  }
}

TEST_F(GmshCase, ARefusedMeshIsReportedWithItsFile)
{
  // Keeps the first 900 bytes. The whole file must be longer than that, or substr would return it
  // complete and nothing would be cut off.
  const std::string truncated = dir.Write("cut.msh", file_contents(Hexagon(msh_flavours()[1])).substr(0, 900));
  // Recombine makes Gmsh join the triangles of the square into quadrilaterals.
  const std::string quads = dir.Write("quads.geo", "Point(1) = {0, 0, 0, 0.5}; Point(2) = {1, 0, 0, 0.5};\n"
                                                  "Point(3) = {1, 1, 0, 0.5}; Point(4) = {0, 1, 0, 0.5};\n"
                                                  "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                                                  "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
                                                  "Recombine Surface{1};\n");
  const std::string quad_mesh = dir.File("quads.msh");
  make_gmsh_mesh(quads, quad_mesh, msh_flavours()[2]);
  // Both messages are spelled as std::string so that the two pairs have one type, which the braced
  // list needs.
  for (const auto &[mesh, message] : {std::make_pair(truncated, std::string("it is truncated")),
                                      std::make_pair(quad_mesh, std::string("holds quadrilaterals"))}) {
    SCOPED_TRACE(mesh);
    // The real path is passed, so no mark has to be replaced.
    const std::string case_file = dir.Write("refused.json", with_mesh(R"("materials": {"1": {"conductivity": 1, "heat_capacity": 1}}, )" + time_end, mesh));
    const Outcome outcome = run_case_file(case_file);
    EXPECT_EQ(outcome.status, 1);
    // Unlike the refusals above, the error opens with the path of the mesh and not with that of
    // the case file, because the mesh file itself cannot be used.
    EXPECT_EQ(outcome.err.rfind(mesh + ": ", 0), 0u) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, message)) << outcome.err;
  }
}

} // namespace
