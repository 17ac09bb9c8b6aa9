#pragma once
// Unstructured finite element meshes: nodes, elements, edges, boundary and
// subdomain data, read from text files, and the queries on them; uniform
// refinement with the fathers of every node, and hierarchies of refined meshes.
//
// All node, element, edge and subdomain numbers are 0-based; subdomain -1
// means outside the mesh. The text files are 1-based.
//
// The one public header of the module; its sources are split by job:
// geom.cpp (construction, array counts, renumbering), geom.io.cpp (file
// input), geom.checks.cpp (checks of meshes from outside input),
// geom.edges.cpp (edge data), geom.queries.cpp, geom.graph.cpp
// (node graph), geom.output.cpp (result files, viewers, debug prints),
// geom.lifting.cpp (quadratic elements), geom.square.cpp (rectangle mesh),
// geom.refine.cpp (refinement and hierarchy); geom.internal.h holds their
// shared private helpers. Diagnostics name the module "geom" for all of them.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fem {

// True when |b - a| < eps.
bool equal(double a, double b, double eps);

// Per node (0 ... largest entry of ia), the ascending nodes that share an
// element of ia (ndof_e entries per element) with it, the node itself included.
std::vector<std::vector<int>> Node2NodeGraph(int nelem, int ndof_e, const std::vector<int> &ia);

// The node graph of Node2NodeGraph in compressed rows: the neighbours of node
// k are column[row_start[k] .. row_start[k + 1] - 1]. One allocation per
// array instead of one per node.
struct NodeGraphRows {
  std::vector<int> row_start;
  std::vector<int> column;
};

// The rows of Node2NodeGraph(nelem, ndof_e, ia); self-parallel.
NodeGraphRows Node2NodeGraphRows(int nelem, int ndof_e, const std::vector<int> &ia);

// Number of the node at the midpoint of nodes a and b of xc (3 coordinates per
// node), appended to xc unless a node already lies exactly there.
int appendMidpoint(int a, int b, std::vector<double> &xc, int ndim);

// First node of xc (ndim coordinates per node) exactly at xm, or -1.
int getVertexIndex(const std::vector<double> &xm, const std::vector<double> &xc, int ndim);

// Refuses a triangle mesh (2 coordinates per node in xc, 3 0-based nodes per
// element in ia) that no finite element computation can use: a coordinate
// that is not finite or too large to square, two nodes at one point, an
// element without area (collinear vertices, whatever their order), an edge of
// more than two elements, and an interior edge whose two elements lie on the
// same side of it (a folded mesh). Throws InputError naming the file and the
// first node, element or edge at fault. For every source of meshes.
void RequireSoundTriangleGeometry(const std::string &file, const std::vector<double> &xc,
                                  const std::vector<int> &ia);

// Refuses a boundary-edge list (two 0-based nodes per edge in bedges, the
// 0-based subdomains on its two sides in side_subdomains, -1 = outside) that
// does not fit the triangles ia: an interior edge with the outside on one
// side, an edge of one element without it, or an edge of one element
// missing from the list (it would be silently insulated). Interior edges
// between subdomains may be listed. An empty list means that the file gives
// no boundary data and passes. Throws InputError naming the file and the
// first mismatch. The mesh reader leaves this to its caller: a mesh of the
// library's own tests may list only the edges it means to load.
void RequireBoundaryListOfTopology(const std::string &file, const std::vector<int> &ia,
                                   const std::vector<int> &bedges,
                                   const std::vector<int> &side_subdomains);

// Refuses a subdomain file (read for a mesh of nelem elements) with text
// after its entries: more subdomains than elements, or garbage. Separate from
// the reader, so that a program can first report what it checks itself of
// the subdomains; throws InputError with the line.
void RequireNothingAfterSubdomains(const std::string &fname, int nelem);

class Mesh
{
public:
  // Empty mesh with the given dimension and per-element counts.
  Mesh(int ndim, int nvert_e, int ndof_e, int nedge_e);
  // Empty mesh with all counts 0.
  Mesh();
  // Triangle mesh from a mesh text file, with its edges and sorted element vertices;
  // throws InputError when the file cannot be read, is malformed or holds no triangle mesh.
  explicit Mesh(const std::string &fname);
  // Mesh from a mesh file plus the element subdomains from a subdomain file, with
  // outer edges; throws InputError as the one-file constructor does, or for the subdomain file.
  Mesh(const std::string &fname, const std::string &sd_fname);
  // Triangle mesh from its arrays, as a reader of another mesh format builds it:
  // x and y of every node, three nodes per triangle (kept in the order given),
  // the subdomain of every triangle, and the boundary edges as node pairs with
  // the subdomains on their two sides (-1 = outside); derives the edges and
  // collects the outer edges. Every node must belong to a triangle and every
  // boundary pair must be a side of one.
  Mesh(std::vector<double> xy, std::vector<int> triangles, std::vector<int> subdomains,
       std::vector<int> boundary_nodes, std::vector<int> boundary_sides);
  Mesh(const Mesh &) = default;
  Mesh &operator=(const Mesh &) = default;
  virtual ~Mesh();

  // ----- Virtual operations (their order is the vtable layout derived classes rely on)

  // All nodes of the boundary edges, ascending, without repetitions (2-D).
  virtual std::vector<int> Index_DirichletNodes() const;
  // Nodes with x on xl or xh or y on yl or yh, ascending (2-D).
  virtual std::vector<int> Index_DirichletNodes_Box(double xl, double xh, double yl, double yh) const;
  // Nodes with x on xl or xh, y on yl or yh or z on zl or zh, ascending (3-D).
  virtual std::vector<int> Index_DirichletNodes_Box(double xl, double xh, double yl, double yh,
                                                    double zl, double zh) const;
  // Two coarse nodes per node of a refined mesh; always empty for a plain mesh.
  virtual const std::vector<int> &GetFathersOfVertices() const { return _emptyFathers; }
  // Renumbers the nodes: new node i is old node perm[i] (vertex data and edges).
  virtual void PermuteVertices(const std::vector<int> &perm);
  // True when connectivity, coordinates, element-to-edge table and edges fit their counts.
  virtual bool Check_array_dimensions() const;
  // Renumbers the nodes of the edge data: old node v becomes old2new[v].
  virtual void PermuteVertices_EdgeBased(const std::vector<int> &old2new);

  // ----- File input and derived data

  // Reads a mesh text file into this mesh; throws InputError (file, line, entry) when it
  // cannot be read, is malformed or has text after its last entry, and then
  // leaves the mesh as it was.
  void ReadVertexBasedMesh(const std::string &fname);
  // 0-based subdomain of each element read from a subdomain file; throws InputError when
  // it cannot be read, is malformed or does not give one subdomain per element.
  std::vector<int> ReadElementSubdomains(const std::string &fname) const;
  // Builds edges, element-to-edge table and boundary edge numbers (2-D only).
  void DeriveEdgeFromVertexBased();
  // Edge derivation for triangles through node-to-element lists.
  void DeriveEdgeFromVertexBased_fast_2();
  // The same numbering as DeriveEdgeFromVertexBased_fast_2, boundary edges matched
  // afterwards; stops on a boundary pair that is no edge.
  void DeriveEdgeFromVertexBased_fast();
  // Edges numbered in element order, entry m of an element joining its local
  // vertices m and m+1; stops on a boundary pair that is no edge.
  void DeriveEdgeFromVertexBased_slow();
  // Rebuilds sorted element vertices and boundary node pairs from the edge data (triangles).
  void DeriveVertexFromEdgeBased();
  // Collects the boundary edges with outside on one side, with their inner subdomain.
  void InitializeOuterEdges();
  // Takes the 0-based subdomain of every element and collects the outer edges,
  // as the two-file constructor does with the subdomains of its file.
  void SetElementSubdomains(std::vector<int> subdomains);
  // Drops edges, element-to-edge table and boundary edge numbers, releasing their storage.
  void Del_EdgeConnectivity();

  // ----- Counts and arrays

  int Nelems() const { return _nelem; }
  int NverticesElement() const { return _nvert_e; }
  int NdofsElement() const { return _ndof_e; }
  int Nnodes() const { return _nnode; }
  int Ndims() const { return _ndim; }
  int Nedges() const { return _nedge; }
  int NedgesElements() const { return _nedge_e; }
  void SetNelem(int nelem) { _nelem = nelem; }
  void SetNverticesElement(int nvert_e) { _nvert_e = nvert_e; }
  void SetNdofsElement(int ndof_e) { _ndof_e = ndof_e; }
  void SetNnode(int nnode) { _nnode = nnode; }
  void SetNdim(int ndim) { _ndim = ndim; }
  void SetNedge(int nedge) { _nedge = nedge; }
  // Sets element count and vertices per element and sizes the connectivity to match.
  void Resize_Connectivity(int nelem, int nvert_e);
  // Sets node count and dimension and sizes the coordinates to match.
  void Resize_Coords(int nnode, int ndim);

  // Element vertices, element-major.
  const std::vector<int> &GetConnectivity() const { return _ia; }
  std::vector<int> &GetConnectivity() { return _ia; }
  // Node coordinates, node-major and interleaved.
  const std::vector<double> &GetCoords() const { return _xc; }
  std::vector<double> &GetCoords() { return _xc; }
  std::vector<int> BoundaryEdges() const { return _ebedges; }
  std::vector<int> BoundaryEdgeNodes() const { return _bedges; }
  std::vector<int> OuterEdges() const { return _outerEdges; }
  std::vector<int> OuterEdgesNodes() const { return _outerEdgesNodes; }
  std::vector<int> OuterEdgesSubdomains() const { return _outerEdgesSubdomains; }
  const std::vector<int> &ElementSubdomains() const { return _elementSubdomains; }
  std::vector<int> EdgeSubdomains() const { return _edgeSubdomains; }

  // ----- Queries (2-D unless noted)

  // Largest inner angle of triangle idx, in radians.
  double largestAngle(int idx) const;
  // Largest inner angle of every element.
  std::vector<double> getLargestAngles() const;
  // True when some element has an angle above pi/2; reports the (at most 10) most obtuse.
  bool checkObtuseAngles() const;
  // Boundary nodes on the coupling interface of the coffee cup, its top line
  // y = 0.105; defined by the cup model of the program (driver/cup_model.cpp),
  // not by the library.
  std::vector<int> TopNodes() const;
  // Boundary nodes, ascending, whose y is closer to the line's than tolerance.
  std::vector<int> BoundaryNodesOnLine(double y, double tolerance) const;
  // v[i] := f(x_i, y_i) for every node.
  void SetValues(std::vector<double> &v, const std::function<double(double, double)> &f) const;
  // v[i] := f(x_i, y_i, z_i) for every node (3-D).
  void SetValues(std::vector<double> &v,
                 const std::function<double(double, double, double)> &f) const;
  // Three entries per node (3-D): v[3i+c] := fc(x_i, y_i, z_i) for c = 1, 2, 3.
  void SetValues(std::vector<double> &v, const std::function<double(double, double, double)> &f1,
                 const std::function<double(double, double, double)> &f2,
                 const std::function<double(double, double, double)> &f3) const;
  // v[n] := f(x_n, y_n) for every node n of an element of subdomain sd.
  void Init_Solution_mult(std::vector<double> &v, int sd,
                          const std::function<double(double, double)> &f) const;
  // Mean over the elements of subdomain sd of the vertex mean of v; NaN without elements.
  double AverageVectorFunction_perSubdomain(std::vector<double> &v, int sd) const;
  // Percentage of the elements of subdomain sd whose vertex mean of v exceeds threshold.
  double CheckTemp_mult(std::vector<double> &v, int sd, double threshold) const;

  // ----- Result files, viewers and debug prints
  //
  // Each file is written under a temporary name and renamed once complete
  // (output_file.h); a file that cannot be written completely throws
  // OutputError, one that cannot be opened stops on a precondition.

  // Writes v for the viewer of the dimension ("uv.txt" in 2-D, "uv.vtk" in 3-D) and runs it.
  void Visualize(const std::vector<double> &v) const;
  // Writes "uv.txt" and runs the Octave script on it, waiting for it to end.
  void Visualize_matlab(const std::vector<double> &v) const;
  // Writes "uv.vtk" and runs ParaView, waiting for it to end.
  void Visualize_paraview(const std::vector<double> &v) const;
  // Mesh and v as a Matlab-style text file, elements 1-based.
  void Write_ascii_matlab(const std::string &name, const std::vector<double> &v) const;
  // Mesh and v as a VTK legacy file of the mesh's dimension.
  void Write_ascii_paraview(const std::string &name, const std::vector<double> &v) const;
  // VTK polygon surface whose points carry v as their last coordinate.
  void Write_ascii_paraview_2D(const std::string &name, const std::vector<double> &v) const;
  // VTK tetrahedral grid with v as point scalar "temp".
  void Write_ascii_paraview_3D(const std::string &name, const std::vector<double> &v) const;
  // Coordinates and 0-based elements in basename + "_coords.txt" and basename + "_elements.txt".
  void Export_meshtxt(const std::string &basename) const;
  // Prints coordinates, elements and boundary node pairs.
  void Debug() const;
  // Prints coordinates, edges, element-to-edge table and boundary edge numbers.
  void DebugEdgeBased() const;

  // ----- Quadratic elements

  // Adds a shared node at every edge midpoint: 10-node tetrahedra or 6-node
  // triangles, new nodes numbered in order of creation. Refuses non-linear meshes.
  void liftToQuadratic();

  // ----- Node graph

  // Per node, the ascending nodes sharing an element with it (the node itself included).
  std::vector<std::vector<int>> Node2NodeGraph() const;
  // The same graph in compressed rows, from the same derivation; self-parallel.
  NodeGraphRows Node2NodeGraphRows() const;
  // The same graph built by appending per vertex; rows for all Nnodes() nodes.
  std::vector<std::vector<int>> Node2NodeGraph_1() const;
  // The same graph from the element degrees of freedom.
  std::vector<std::vector<int>> Node2NodeGraph_2() const;

protected:
  std::vector<int> _outerEdges;           // edge numbers of the outer boundary edges
  std::vector<int> _outerEdgesSubdomains; // per outer edge: subdomain on its inner side
  std::vector<int> _outerEdgesNodes;      // per outer edge: its two nodes
  std::vector<int> _elementSubdomains;    // per element: its subdomain
  std::vector<int> _edgeSubdomains;       // per boundary edge: subdomains on both sides
  int _nelem;                             // number of elements
  int _nvert_e;                           // vertices per element
  int _ndof_e;                            // degrees of freedom per element
  int _nnode;                             // number of nodes
  int _ndim;                              // space dimension
  std::vector<int> _ia;                   // element vertices, _nvert_e per element
  std::vector<double> _xc;                // coordinates, _ndim per node
  std::vector<int> _bedges;               // boundary edges as node pairs
  int _nedge;                             // number of edges
  int _nedge_e;                           // edges per element
  std::vector<int> _edges;                // edge-to-node table, lower node first
  std::vector<int> _ea;                   // element-to-edge table, _nedge_e per element
  std::vector<int> _ebedges;              // per boundary edge: its edge number, -1 if none
  std::vector<int> _emptyFathers;         // stays empty; refined meshes keep their own
};

// Sub-rectangle `part` of the unit square divided into npartx x nparty
// rectangles (numbered row by row from the bottom left), covered by nx x ny
// cells of two triangles each; no edge or boundary-edge data.
class Mesh_2d_3_square : public Mesh
{
public:
  Mesh_2d_3_square(int nx, int ny, int part, int npartx, int nparty);
  ~Mesh_2d_3_square() override;

  // Nodes on the sides that lie on the boundary of the unit square, ascending.
  std::vector<int> Index_DirichletNodes() const override;

  // u := 0 at every node.
  void SetU(std::vector<double> &u) const;
  // f := 1 at every node.
  void SetF(std::vector<double> &f) const;
  // Writes "x   y   u" per node, rows separated by empty lines, to name + "." + 3-digit part.
  void SaveVectorP(const std::string &name, const std::vector<double> &u) const;

  // Coordinates of the (nx+1) x (ny+1) grid nodes of [xl,xr] x [yb,yt], row by row.
  static void GetCoordsInRectangle(int nx, int ny, double xl, double xr, double yb, double yt,
                                   std::vector<double> &xc);
  // Two triangles per grid cell, cut from lower left to upper right.
  static void GetConnectivityInRectangle(int nx, int ny, std::vector<int> &ia);

protected:
  int _part;                      // number of this sub-rectangle
  int _npartx;                    // sub-rectangles in x direction
  int _nparty;                    // sub-rectangles in y direction
  std::array<int, 4> _neighbours; // bottom, right, top, left; -1 on the unit square's boundary
  int _colour;                    // checkerboard colour (kx + ky) mod 2
  double _xl, _xr, _yb, _yt;      // extent: left, right, bottom, top
  int _nx, _ny;                   // cells in x and in y direction
};

// [x0,x1] x [y0,y1] covered by nx x ny cells of two triangles each (cut
// from lower left to upper right, counter-clockwise), the far sides exactly on
// x1 and y1, every element in subdomain 0 and the rectangle's sides its
// boundary: a mesh ready for the heat solver and for refinement.
Mesh RectangleMesh(double x0, double x1, double y0, double y1, int nx, int ny);

// Model function f(x, y) = x^2 sin(2.5 pi y).
double FunctF(double x, double y);

// Model function u(x, y) = 1.
double FunctU(double x, double y);

// ===================================================== refinement and hierarchy

// Triangle mesh made from a father mesh by uniform refinement: every triangle
// is cut into four by joining its edge midpoints. Element e of the father has
// the children 4e ... 4e+3, edge k the children 2k and 2k+1; the nodes are
// renumbered for a small bandwidth after each step. Children lie in their
// father's subdomain, and the halves of boundary and outer edges keep the
// subdomains on their sides.
class RefinedMesh : public Mesh
{
public:
  // Copy of cmesh refined once; a non-empty flag vector asks for adaptive
  // refinement, which is not available: the copy then stays unrefined.
  RefinedMesh(const Mesh &cmesh, std::vector<bool> ibref);
  // Copy of cmesh refined once.
  explicit RefinedMesh(const Mesh &cmesh);
  RefinedMesh(const RefinedMesh &) = default;
  ~RefinedMesh() override;

  // Per node the two father-mesh nodes of the last step: twice the same node
  // for a node taken over, the ends of the halved father edge for a midpoint.
  const std::vector<int> &GetFathersOfVertices() const override { return _vfathers; }
  // The checks of Mesh and two fathers per node.
  bool Check_array_dimensions() const override;
  // Renumbers the edge data and the fathers table: old node v becomes old2new[v].
  void PermuteVertices_EdgeBased(const std::vector<int> &old2new) override;

  // Adaptive refinement is not available: an empty mesh of the same kind.
  Mesh RefineElements(const std::vector<bool> &flags) const;
  // Refines every element nref times in place; stops with a diagnostic before
  // any change unless the mesh is a connected 2-D triangle mesh whose boundary
  // pairs are all element sides.
  void RefineAllElements(int nref = 1);

protected:
  std::vector<bool> _ibref;    // refinement flags given at construction; empty: all elements
  int _nref;                   // refinement steps performed by this object
  std::vector<int> _vfathers;  // two father-mesh nodes per node
};

// The meshes of uniform refinement from coarse (level 0) to fine, each level
// refined once from the one below; edge data are dropped once all levels exist.
class gMesh_Hierarchy
{
public:
  // max(1, nlevel) levels: a copy of cmesh and its successive refinements.
  gMesh_Hierarchy(const Mesh &cmesh, int nlevel);

  // Number of levels.
  int size() const { return static_cast<int>(_gmesh.size()); }
  // The mesh of level lev; stops when lev is not a level.
  const Mesh &operator[](int lev) const;

private:
  std::vector<std::shared_ptr<Mesh>> _gmesh;
};

} // namespace fem

#ifndef FEM_NO_GLOBAL_NAMES
// The names callers have always written unqualified; define
// FEM_NO_GLOBAL_NAMES to keep them in namespace fem only.
using fem::equal;
using fem::Node2NodeGraph;
using fem::NodeGraphRows;
using fem::Node2NodeGraphRows;
using fem::appendMidpoint;
using fem::getVertexIndex;
using fem::Mesh;
using fem::Mesh_2d_3_square;
using fem::FunctF;
using fem::FunctU;
using fem::RefinedMesh;
using fem::gMesh_Hierarchy;
#endif
