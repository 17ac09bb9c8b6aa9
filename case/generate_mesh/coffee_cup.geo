// Cross-section of a coffee mug through its axis, in metres.
//
// The solid domain of the coupled case: the mug's wall and bottom, the coffee
// and the air between the coffee surface and the rim. Its top edge lies on
// y = height, the interface to the fluid solver. The mug is cut into a 3 x 3
// grid of rectangles, each meshed as a structured grid of right triangles,
// so that no triangle has an obtuse angle.
//
//   gmsh coffee_cup.geo                        view and change it
//   gmsh coffee_cup.geo -2 -setnumber h 0.001  mesh it with a finer length
//
// tools/generate_mesh turns the mesh into the solver's input files (and, with
// --msh, into a Gmsh file with the physical names below); it sets
// "Parameters/Characteristic length" through ONELAB.

DefineConstant[
  h      = {0.003,  Name "Parameters/Characteristic length"},
  width  = {0.084,  Name "Parameters/Outer width"},
  height = {0.105,  Name "Parameters/Height (interface line)"},
  wall   = {0.0055, Name "Parameters/Wall thickness"},
  bottom = {0.008,  Name "Parameters/Bottom thickness"},
  fill   = {0.085,  Name "Parameters/Coffee level"}
];

// Grid lines: outer side, inner side of the wall, and the levels of the
// outer bottom, inner bottom, coffee surface and rim.
xs[] = {-width/2, -width/2 + wall, width/2 - wall, width/2};
ys[] = {0, bottom, fill, height};

// Point of grid column i and grid row j.
For j In {0:3}
  For i In {0:3}
    Point(1 + 4*j + i) = {xs[i], ys[j], 0};
  EndFor
EndFor

// Horizontal line of column i on row j: 100 + 10*j + i.
// Vertical line of column i on row j: 200 + 10*j + i.
// Both carry as many cells as fit the length h, at least one; lines facing
// each other across a rectangle have equal counts, as the structured
// meshing needs.
For j In {0:3}
  For i In {0:2}
    Line(100 + 10*j + i) = {1 + 4*j + i, 2 + 4*j + i};
    Transfinite Curve{100 + 10*j + i} = Max(1, Round((xs[i+1] - xs[i]) / h)) + 1;
  EndFor
EndFor
For j In {0:2}
  For i In {0:3}
    Line(200 + 10*j + i) = {1 + 4*j + i, 5 + 4*j + i};
    Transfinite Curve{200 + 10*j + i} = Max(1, Round((ys[j+1] - ys[j]) / h)) + 1;
  EndFor
EndFor

// Rectangle of column i on row j: 1 + 3*j + i, counter-clockwise.
For j In {0:2}
  For i In {0:2}
    Curve Loop(1 + 3*j + i) = {100 + 10*j + i, 200 + 10*j + i + 1,
                               -(100 + 10*(j+1) + i), -(200 + 10*j + i)};
    Plane Surface(1 + 3*j + i) = {1 + 3*j + i};
    Transfinite Surface{1 + 3*j + i};
  EndFor
EndFor

// Subdomain numbers of the solver's input files.
Physical Surface("wall", 1) = {1, 2, 3, 4, 6, 7, 9};
Physical Surface("coffee", 2) = {5};
Physical Surface("air", 3) = {8};

// The boundary by name, for the mesh as a Gmsh file: the interface on top and
// the rest of the outside (bottom and the outer sides).
Physical Curve("top", 1) = {130, 131, 132};
Physical Curve("outside", 2) = {100, 101, 102, 200, 210, 220, 203, 213, 223};
