#pragma once
// A plane triangle mesh with one subdomain per triangle and named groups of
// edges, and the steps that turn a generator's output into the solver's mesh:
// aligned coordinates, a reproducible numbering, one orientation and the
// boundary edge list.
#include <map>
#include <string>
#include <vector>

// A physical curve of the geometry: its number, its name and its edges.
struct EdgeGroup
{
  int tag = 0;
  std::string name;
  std::vector<int> nodes; // two 0-based node numbers per edge
};

struct Triangulation
{
  std::vector<double> xy;      // x and y of every node
  std::vector<int> triangles;  // three 0-based node numbers per triangle
  std::vector<int> subdomains; // subdomain of every triangle, 1-based
  std::map<int, std::string> subdomain_names; // of the physical surfaces, by subdomain
  std::vector<EdgeGroup> groups;              // the physical curves

  int Nnodes() const { return static_cast<int>(xy.size() / 2); }
  int Ntriangles() const { return static_cast<int>(subdomains.size()); }
};

// Edges on the outside of the mesh and between two subdomains, each once.
struct BoundaryEdges
{
  std::vector<int> nodes; // two node numbers per edge, 0-based
  std::vector<int> sides; // subdomains left and right of the edge, 0 = outside

  int Nedges() const { return static_cast<int>(sides.size() / 2); }
};

// Gives x (and y) coordinates that lie within 1e-9 of the mesh extent of each
// other one common value, rounded to twelve digits of the extent, so that
// grid lines are exactly straight and right angles exactly right.
void alignCoordinates(Triangulation &mesh);

// Numbers nodes by ascending y, then x, and triangles by their centroids alike;
// the edge groups follow the nodes.
void orderByPosition(Triangulation &mesh);

// Signed area of triangle t, positive when its nodes run counter-clockwise.
double signedArea(const Triangulation &mesh, int t);

// Lists every triangle counter-clockwise; a triangle without area throws
// InputError naming source.
void orientCounterClockwise(Triangulation &mesh, const std::string &source);

// The boundary edges of a counter-clockwise mesh, ordered by their end nodes;
// each runs as in its lower-numbered triangle, which therefore lies on its
// left. An edge of more than two triangles throws InputError naming source.
BoundaryEdges findBoundaryEdges(const Triangulation &mesh, const std::string &source);

// Largest inner angle of every triangle, in radians.
std::vector<double> largestAngles(const Triangulation &mesh);
