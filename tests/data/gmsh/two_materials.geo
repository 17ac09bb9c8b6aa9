// A hexagon of two materials, steel left of x = 1 and copper right of it,
// every side a physical curve of its own name. The fixture of the Gmsh tests:
// a piecewise linear field with its kink on the material line is what linear
// triangles reproduce exactly.
h = 0.25;
Point(1) = {0, 0, 0, h};
Point(2) = {1, 0, 0, h};
Point(3) = {2, 0.4, 0, h};
Point(4) = {2.3, 1.5, 0, h};
Point(5) = {1, 1.2, 0, h};
Point(6) = {-0.2, 1, 0, h};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 6};
Line(6) = {6, 1};
Line(7) = {2, 5};
Curve Loop(1) = {1, 7, 5, 6};
Plane Surface(1) = {1};
Curve Loop(2) = {2, 3, 4, -7};
Plane Surface(2) = {2};
Physical Surface("steel", 1) = {1};
Physical Surface("copper", 2) = {2};
Physical Curve("bottom", 1) = {1};
Physical Curve("ramp", 2) = {2};
Physical Curve("east", 3) = {3, 4};
Physical Curve("roof", 4) = {5};
Physical Curve("west", 5) = {6};
Physical Curve("material line", 6) = {7};
