#!/usr/bin/env python3
"""Writes the example engine geometry file of the demo tree (run from any folder).

"models/crate.jxb" is an engine geometry file in the text property-file form:
one material and one geometry, a unit cube of 24 vertices (position and
normal) and 12 triangles. The converter re-saves it as a compressed geometry
file.
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content", "models")

# The six faces: normal, and two axes spanning the face.
FACES = [
    ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
    ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
    ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), (0, 1, 0), (1, 0, 0)),
]


def number(v):
    return str(int(v)) if float(v).is_integer() else repr(float(v))


def values(items):
    """The numbers of a list value, each followed by a blank."""
    return "".join(number(x) + " " for x in items)


def cube():
    vertices, indices = [], []
    for normal, u, v in FACES:
        base = len(vertices) // 6
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            position = [0.5 * (normal[i] + su * u[i] + sv * v[i]) for i in range(3)]
            vertices += position + list(normal)
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return vertices, indices


def main():
    vertices, indices = cube()
    text = f"""<[file][][]
    <[jxxglscene][][]
        <[list_jxxglmaterial][material_list][]
            <[jxxglmaterial][element][0]
                <[string8u][name][crate]>
                <[string8u][shader_hint][lit]>
            >
        >
        <[pointer_list_jxxglgeometry][geometry_list][]
            <[jxxglgeometry][element][0]
                <[int32][id][0]>
                <[string8u][name][crate]>
                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>
                <[list_jxxglpatch][patch_list][]
                    <[jxxglpatch][element][0]
                        <[uint32][num_faces][{len(indices) // 3}]>
                        <[int32][material_id][0]>
                        <[int32][vf_size][6]>
                        <[array_int32][vertex_attrib_size][3 3 0 0 0 0 0 0 ]>
                        <[array_int32][vertex_attrib_offset][0 3 -1 -1 -1 -1 -1 -1 ]>
                        <[list_float32][vertices][{values(vertices)}]>
                        <[list_uint32][index_list][{values(indices)}]>
                    >
                >
            >
        >
    >
>
"""
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "crate.jxb"), "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
