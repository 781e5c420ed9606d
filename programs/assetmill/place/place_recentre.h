// place_recentre.h: re-centring of ground, ground mesh and decal geometry.
// Such a geometry is moved so that its box is centred on the origin in x and
// y, the move and its rotation going into the vertices and the rest into its
// matrix; decals get second texture coordinates from their positions, and
// ground vertex colours become blend weights.
// Uses the scene model (geometry maths, patch attributes).
#pragma once

#include "place/place_geometry_kind.h"

namespace jx {

class jxxglscene;

// For kinds ground, ground_mesh and decal, every geometry of the scene:
// with (cx, cy) the centre of its box in x and y and R the 3x3 part of its
// matrix, its vertices are transformed by R and moved by (-cx, -cy, 0), and
// its matrix becomes the identity rotation translated by its old translation
// plus (cx, cy, 0). Then
// - decal: every patch without texture coordinates 1 (slot 5) gets them:
//   half the vertex's new x and y;
// - ground, ground_mesh: every patch with a colour (slot 2) and no weights
//   (slot 3) gets weights, 1 - alpha (ground), or 1 - alpha and red
//   (ground_mesh), and loses its colour.
// Other kinds: nothing.
void recentre_place_geometry(jxxglscene& scene, place_geometry_kind kind);

}  // namespace jx
