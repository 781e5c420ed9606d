#!/usr/bin/env python3
"""Writes the example exporter geometry of the demo tree (run from any folder).

The modelling exporter writes one vertex per triangle corner; the converter
welds them, builds triangle strips and collision meshes.

"models/watchtower.tgb" is a binary node file: a tower (a box) and its roof
(a pyramid), the premade collision box "watchtower__collision" that both
take their collision mesh from, a virtual geometry marking the flag mount,
and three materials, of which no patch uses the second.

"models/bench.tgi" is an exporter scene file (text property form): a bench
whose seat faces are marked for normal smoothing; the configuration builds
its collision mesh from the geometry itself.

"xref/hangar/hangar.tgi" is a cross-reference object (text property form):
the hangar "hangar_orig" (saved as "hangar") with its premade collision box,
a material whose normal map is given as the folder's bump map, and a virtual
geometry marking the door.

"poi/harbour/Harbour_rwy.tgi", "Harbour_decal.tgi" and "Harbour_obj.tgi" are
the ground, decal and object parts of the harbour place (text property form),
all textured with the folder's "quay" image; the converter merges them into
one geometry named after the place.
"""
import math
import os
import struct

from make_models import values

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content", "models")
XREF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xref", "hangar")
HARBOUR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "poi", "harbour")

# Node types of node files and their fixed ids.
TYPE_IDS = {
    "file": 0x553CF4296AAB1EDC,
    "generic": 0x8556C55368CF7E85,
    "int32": 0xC34634723ED123A2,
    "string8": 0xA428768CBD736E62,
    "jxmatrix4d": 0x39890127A0EF821A,
    "vecnfloat32": 0xAFEA342342429BB2,
    "vecnuint16": 0xAB74E35153B48B43,
}

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def name_hash(name):
    """FNV-1a 64 over the name's bytes and one zero byte."""
    h = 0xCBF29CE484222325
    for b in name.encode("latin-1") + b"\0":
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def pad8(data):
    return data + b"\0" * (-len(data) % 8)


class Node:
    def __init__(self, type_name, name="", payload=b""):
        self.type_name, self.name, self.payload, self.children = type_name, name, pad8(payload), []

    def add(self, node):
        self.children.append(node)
        return node

    def binary(self):
        children = b"".join(child.binary() for child in self.children)
        first_child = 32 + len(self.payload)
        header = struct.pack("<QQQQ", TYPE_IDS[self.type_name], name_hash(self.name),
                             first_child + len(children), first_child)
        return header + self.payload + children


def int32(name, value):
    return Node("int32", name, struct.pack("<i", value))


def string8(name, text):
    data = text.encode("latin-1")
    return Node("string8", name, struct.pack("<Q", len(data)) + data)


def matrix(name, values):
    return Node("jxmatrix4d", name, struct.pack("<16d", *values))


def vecn(type_name, name, fmt, values):
    return Node(type_name, name, struct.pack("<Q", len(values)) + struct.pack("<%d%s" % (len(values), fmt), *values))


def corner_vertices(triangles):
    """One vertex per corner: position, face normal, texture coordinates."""
    vertices = []
    for corners in triangles:
        a, b, c = corners
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        n = [x / length for x in n]
        for p in corners:
            vertices += list(p) + n + [p[0] + p[2] * 0.25, p[1] + p[2] * 0.25]
    return vertices


def box_triangles(x0, y0, z0, x1, y1, z1):
    """Twelve outward-facing triangles of an axis-aligned box."""
    p = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    triangles = []
    for a, b, c, d in quads:
        triangles += [(p[a], p[b], p[c]), (p[a], p[c], p[d])]
    return triangles


def patch(triangles, material_id):
    vertices = corner_vertices(triangles)
    node = Node("generic", "patch")
    for key, value in (("nverts", len(vertices) // 8), ("nfaces", len(triangles)), ("vf_size", 8),
                       ("vf_coordsize", 3), ("vf_coordoffset", 0), ("vf_normalsize", 3), ("vf_normaloffset", 3),
                       ("vf_texcoord0size", 2), ("vf_texcoord0offset", 6), ("materialid", material_id)):
        node.add(int32(key, value))
    node.add(vecn("vecnfloat32", "vertices", "f", vertices))
    node.add(vecn("vecnuint16", "indices", "H", list(range(len(vertices) // 8))))
    return node


def geometry(root, name, geometry_id, translation, patches):
    node = root.add(string8("geometry", name))
    node.add(int32("id", geometry_id))
    node.add(matrix("matrix", IDENTITY[:12] + list(translation) + [1]))
    for p in patches:
        node.add(p)


def material(root, name, material_id, shader, diffuse):
    node = root.add(string8("material", name))
    node.add(int32("id", material_id))
    node.add(string8("shader", shader))
    texture = node.add(Node("generic", "texture"))
    texture.add(string8("channel", "diffuse"))
    texture.add(string8("name", diffuse))
    return node


def watchtower():
    root = Node("file")
    root.add(int32("version", 3))
    geometry(root, "watchtower", 1, (0, 0, 0), [patch(box_triangles(-1, -1, 0, 1, 1, 6), 0)])
    apex = (0, 0, 8)
    rim = [(-1.5, -1.5, 6), (1.5, -1.5, 6), (1.5, 1.5, 6), (-1.5, 1.5, 6)]
    roof = [(rim[i], rim[(i + 1) % 4], apex) for i in range(4)] + [(rim[0], rim[2], rim[1]), (rim[0], rim[3], rim[2])]
    geometry(root, "watchtower_roof", 2, (0, 0, 0), [patch(roof, 2)])
    geometry(root, "watchtower__collision", 3, (0, 0, 0), [patch(box_triangles(-1.5, -1.5, 0, 1.5, 1.5, 8), 0)])
    material(root, "stone", 0, "lit", "textures/checker.png")
    material(root, "spare", 1, "lit", "textures/checker.png")
    tiles = material(root, "roof_tiles", 2, "lit_gloss", "materials/stone_specular.png")
    uniform = tiles.add(Node("generic", "shader_fixed_uniform"))
    uniform.add(string8("uniform_name", "gloss"))
    uniform.add(vecn("vecnfloat32", "values", "f", [0.25]))
    mount = root.add(string8("geometry_virtual", "flag_mount"))
    mount.add(matrix("matrix", IDENTITY[:12] + [0, 0, 8, 1]))
    return root.binary()


def impexp_texture(index, channel, name, repeat=False):
    flags = "".join(f"""
                    <[bool][{flag}][true]>""" for flag in ("repeat_s", "repeat_t") if repeat)
    return f"""
                <[jx_jxtexture_index_pair_impexp][element][{index}]
                    <[string8][channel][{channel}]>
                    <[string8][name][{name}]>{flags}
                >"""


def impexp_geometry(index, geometry_id, name, translation, triangles, marks):
    vertices = corner_vertices(triangles)
    matrix_text = values(IDENTITY[:12] + list(translation) + [1]).rstrip()
    return f"""
        <[jxxglgeometry_impexp][element][{index}]
            <[int32][id][{geometry_id}]>
            <[string8][name][{name}]>
            <[matrix4_float64][matrix][{matrix_text}]>
            <[list_jxxglpatch_impexp][patch_list][]
                <[jxxglpatch_impexp][element][0]
                    <[uint32][num_vertices][{len(vertices) // 8}]>
                    <[uint32][num_faces][{len(triangles)}]>
                    <[int32][material_id][0]>
                    <[int32][vertex_format_size][8]>
                    <[array_int32][vertex_attrib_size][3 3 0 0 2 0 0 0 ]>
                    <[array_int32][vertex_attrib_offset][0 3 0 0 6 0 0 0 ]>
                    <[list_float64][vertex_list][{values(vertices)}]>
                    <[list_uint32][index_list][{values(range(len(vertices) // 8))}]>
                    <[list_uint32][face_attrib_list][{values(marks)}]>
                >
            >
        >"""


def impexp_scene(material, hint, textures, geometries, virtuals=()):
    """The text property form of an exporter scene of one material."""
    virtual_list = ""
    if virtuals:
        elements = "".join(f"""
        <[jxxglgeometry_virtual_impexp][element][{i}]
            <[string8][name][{name}]>
            <[matrix4_float64][matrix][{values(IDENTITY[:12] + list(at) + [1]).rstrip()}]>
        >""" for i, (name, at) in enumerate(virtuals))
        virtual_list = f"""
    <[list_jxxglgeometry_virtual_impexp][virtual_geometry_list][]{elements}
    >"""
    return f"""<[file][][]
<[jxxglscene_impexp][][]
    <[pointer_list_jxxglmaterial_impexp][material_list][]
        <[jxxglmaterial_impexp][element][0]
            <[string8][name][{material}]>
            <[string8][shader_hint][{hint}]>
            <[list_jx_jxtexture_index_pair_impexp][texture_list][]{"".join(textures)}
            >
        >
    >
    <[list_jxxglgeometry_impexp][geometry_list][]{"".join(geometries)}
    >{virtual_list}
>
>
"""


def bench():
    """A bench: seat (marked faces) and legs."""
    triangles = box_triangles(-1, -0.25, 0.4, 1, 0.25, 0.5)
    marks = [1] * len(triangles)
    for x in (-0.9, 0.8):
        triangles += box_triangles(x, -0.2, 0, x + 0.1, 0.2, 0.4)
        marks += [0] * 12
    return impexp_scene("wood", "lit", [impexp_texture(0, "diffuse", "wood_planks.png", repeat=True)],
                        [impexp_geometry(0, 1, "bench", (4, 0, 0), triangles, marks)])


def hangar():
    """A hangar with its premade collision box and a door marker."""
    hall = box_triangles(-6, -4, 0, 6, 4, 5)
    collision = box_triangles(-6.5, -4.5, 0, 6.5, 4.5, 5.5)
    return impexp_scene("hangar_walls", "lit",
                        [impexp_texture(0, "diffuse", "hangar_color"), impexp_texture(1, "normal", "hangar_bump")],
                        [impexp_geometry(0, 1, "hangar_orig", (0, 0, 0), hall, [0] * len(hall)),
                         impexp_geometry(1, 2, "hangar_orig__collision", (0, 0, 0), collision,
                                         [0] * len(collision))],
                        [("hangar_door_virtual", (0, -4, 0))])


def harbour():
    """The harbour's parts: a quay (ground), a painted mark (decal), a shed (object)."""
    quay = [impexp_texture(0, "diffuse", "quay", repeat=True)]
    ground = [((-20, -10, 0), (20, -10, 0), (20, 10, 0)), ((-20, -10, 0), (20, 10, 0), (-20, 10, 0))]
    mark = [((-2, -1, 0.05), (2, -1, 0.05), (2, 1, 0.05)), ((-2, -1, 0.05), (2, 1, 0.05), (-2, 1, 0.05))]
    shed = box_triangles(-3, -2, 0, 3, 2, 3)
    return {
        "Harbour_rwy.tgi": impexp_scene("quay_stone", "lit", quay,
                                        [impexp_geometry(0, 1, "quay", (0, 0, 0), ground, [0] * 2)]),
        "Harbour_decal.tgi": impexp_scene("quay_mark", "lit", quay,
                                          [impexp_geometry(0, 1, "mark", (8, 0, 0), mark, [0] * 2)]),
        "Harbour_obj.tgi": impexp_scene("shed_walls", "lit", quay,
                                        [impexp_geometry(0, 1, "shed", (-12, 6, 0), shed, [0] * len(shed))]),
    }


def main():
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "watchtower.tgb"), "wb") as f:
        f.write(watchtower())
    with open(os.path.join(HERE, "bench.tgi"), "w", newline="\n") as f:
        f.write(bench())
    os.makedirs(XREF, exist_ok=True)
    with open(os.path.join(XREF, "hangar.tgi"), "w", newline="\n") as f:
        f.write(hangar())
    os.makedirs(HARBOUR, exist_ok=True)
    for name, text in harbour().items():
        with open(os.path.join(HARBOUR, name), "w", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
