// Cross-section of a coffee mug through its axis, in metres.
//
// The solid domain of the coupled case: the mug's wall and bottom, the coffee
// and the air between the coffee surface and the rim. Its top edge lies on
// y = height, the interface to the fluid solver. The mug is cut into a 3 x 3
// grid of rectangles, each meshed as a structured grid of right triangles,
// so that no triangle has an obtuse angle. With half = 1 only the right half
// (x >= 0), 2 x 3 rectangles: the meridian half-plane of the mug as a body of
// revolution about the axis x = 0.
//
//   gmsh coffee_cup.geo                        view and change it
//   gmsh coffee_cup.geo -2 -setnumber h 0.001  mesh it with a finer length
//   gmsh coffee_cup.geo -2 -setnumber half 1   mesh the right half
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
  fill   = {0.085,  Name "Parameters/Coffee level"},
  half   = {0,      Choices {0, 1}, Name "Parameters/Right half only (body of revolution)"}
];

// Grid lines: outer side, inner side of the wall, and the levels of the
// outer bottom, inner bottom, coffee surface and rim.
If (half)
  xs[] = {0, width/2 - wall, width/2};
Else
  xs[] = {-width/2, -width/2 + wall, width/2 - wall, width/2};
EndIf
ys[] = {0, bottom, fill, height};
columns = #xs[] - 1;  // of rectangles
inside = half ? 0 : 1; // the column of the coffee and the air above it

// Point of grid column i and grid row j.
For j In {0:3}
  For i In {0:columns}
    Point(1 + 4*j + i) = {xs[i], ys[j], 0};
  EndFor
EndFor

// Horizontal line of column i on row j: 100 + 10*j + i.
// Vertical line of column i on row j: 200 + 10*j + i.
// Both carry as many cells as fit the length h, at least one; lines facing
// each other across a rectangle have equal counts, as the structured
// meshing needs.
For j In {0:3}
  For i In {0:columns-1}
    Line(100 + 10*j + i) = {1 + 4*j + i, 2 + 4*j + i};
    Transfinite Curve{100 + 10*j + i} = Max(1, Round((xs[i+1] - xs[i]) / h)) + 1;
  EndFor
EndFor
For j In {0:2}
  For i In {0:columns}
    Line(200 + 10*j + i) = {1 + 4*j + i, 5 + 4*j + i};
    Transfinite Curve{200 + 10*j + i} = Max(1, Round((ys[j+1] - ys[j]) / h)) + 1;
  EndFor
EndFor

// Rectangle of column i on row j: 1 + 3*j + i, counter-clockwise.
For j In {0:2}
  For i In {0:columns-1}
    Curve Loop(1 + 3*j + i) = {100 + 10*j + i, 200 + 10*j + i + 1,
                               -(100 + 10*(j+1) + i), -(200 + 10*j + i)};
    Plane Surface(1 + 3*j + i) = {1 + 3*j + i};
    Transfinite Surface{1 + 3*j + i};
  EndFor
EndFor

// Subdomain numbers of the solver's input files: the coffee and the air
// above it in the inner column, the wall and bottom around them.
wall[] = {};
For j In {0:2}
  For i In {0:columns-1}
    If (i == inside && j == 1)
      coffee = 1 + 3*j + i;
    ElseIf (i == inside && j == 2)
      air = 1 + 3*j + i;
    Else
      wall[] += {1 + 3*j + i};
    EndIf
  EndFor
EndFor
Physical Surface("wall", 1) = {wall[]};
Physical Surface("coffee", 2) = {coffee};
Physical Surface("air", 3) = {air};

// The boundary by name, for the mesh as a Gmsh file: the interface on top and
// the rest of the outside (bottom and the outer sides); the right half's left
// side is the axis.
top[] = {};
outside[] = {};
For i In {0:columns-1}
  top[] += {130 + i};
  outside[] += {100 + i};
EndFor
For j In {0:2}
  outside[] += {200 + 10*j + columns};
  If (!half)
    outside[] += {200 + 10*j};
  EndIf
EndFor
Physical Curve("top", 1) = {top[]};
Physical Curve("outside", 2) = {outside[]};
If (half)
  Physical Curve("axis", 3) = {200, 210, 220};
EndIf
