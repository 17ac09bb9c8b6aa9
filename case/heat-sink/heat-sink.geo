// Cross-section of a heat sink, in metres: aluminium fins standing on an
// aluminium plate, bonded to a thinner copper base that takes the heat of the
// part below it. Two materials, and every boundary named for the case file:
//
//   "heated"      the base's bottom, where the heat enters
//   "fins"        every aluminium surface the air touches (fins, the plate's
//                 top between them, the plate's sides)
//   "base sides"  the copper base's two ends
//   "bond"        the line between copper and aluminium (inside the part)
//
//   gmsh heat-sink.geo                              view and change it
//   gmsh heat-sink.geo -2 -format msh41 -o out/heat-sink.msh
//                                                   mesh it as the case's run does

DefineConstant[
  h          = {0.0005, Name "Parameters/Characteristic length"},
  fins       = {5,      Name "Parameters/Fins"},
  width      = {0.04,   Name "Parameters/Width"},
  base       = {0.002,  Name "Parameters/Copper base thickness"},
  plate      = {0.003,  Name "Parameters/Aluminium plate thickness"},
  fin_width  = {0.002,  Name "Parameters/Fin thickness"},
  fin_height = {0.025,  Name "Parameters/Fin height"}
];
top_of_base = base;
top_of_plate = base + plate;
top_of_fins = top_of_plate + fin_height;
pitch = width / fins;

// The copper base, counter-clockwise from its bottom left corner.
Point(1) = {0, 0, 0, h};
Point(2) = {width, 0, 0, h};
Point(3) = {width, top_of_base, 0, h};
Point(4) = {0, top_of_base, 0, h};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};

// The aluminium outline from the plate's right end counter-clockwise: the
// plate's right side, the top from right to left over every fin, the plate's
// left side; the bond (line 3, run backwards) closes it.
p = newp; Point(p) = {width, top_of_plate, 0, h};
outline[] = {p};
For i In {fins - 1 : 0 : -1}
  centre = pitch * (i + 0.5);
  p = newp; Point(p) = {centre + fin_width / 2, top_of_plate, 0, h}; outline[] += p;
  p = newp; Point(p) = {centre + fin_width / 2, top_of_fins, 0, h}; outline[] += p;
  p = newp; Point(p) = {centre - fin_width / 2, top_of_fins, 0, h}; outline[] += p;
  p = newp; Point(p) = {centre - fin_width / 2, top_of_plate, 0, h}; outline[] += p;
EndFor
p = newp; Point(p) = {0, top_of_plate, 0, h}; outline[] += p;

l = newl; Line(l) = {3, outline[0]}; air[] = {l};
For k In {0 : #outline[] - 2}
  l = newl; Line(l) = {outline[k], outline[k + 1]}; air[] += l;
EndFor
l = newl; Line(l) = {outline[#outline[] - 1], 4}; air[] += l;
Curve Loop(2) = {-3, air[]};
Plane Surface(2) = {2};

Physical Surface("copper base", 1) = {1};
Physical Surface("aluminium", 2) = {2};
Physical Curve("heated", 1) = {1};
Physical Curve("base sides", 2) = {2, 4};
Physical Curve("bond", 3) = {3};
Physical Curve("fins", 4) = {air[]};
