#!/usr/bin/env python3
"""Writes the reference cultivation files of tests/content from the file
format alone (record headers, value forms, text lines), without the engine:

  empty.toc        binary form of a new cultivation
  sample.toc       binary form of the sample cultivation (one of each entry)
  sample.toc.txt   text form of the same cultivation

Run from any folder; the files are written beside this script."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def fnv(name):
    h = 0xcbf29ce484222325
    for b in name.encode("latin-1") + b"\0":
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


ROOT_HASH = 0xec5f6d20cb86e3c3
OBJECT_HASH = fnv("object")

# Built-in value types: type id, binary form, text form.
def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def g(v):
    return "%.15g" % v


def pad8(b):
    return b + b"\0" * ((8 - len(b) % 8) % 8)


def text_bytes(s):
    return struct.pack("<Q", len(s)) + pad8(s.encode("latin-1"))


class T:
    def __init__(self, name, tid, pack, text, vector=False):
        self.name, self.id, self.pack, self.text, self.vector = name, tid, pack, text, vector


def floats(fmt, n, widen):
    return (lambda v: struct.pack("<" + fmt * n, *v),
            lambda v: " ".join(g(widen(x)) for x in v))


UINT8 = T("uint8", 0x020202020256769e, lambda v: struct.pack("<B", v), str)
INT32 = T("int32", 0xc34634723ed123a2, lambda v: struct.pack("<i", v), str)
UINT32 = T("uint32", 0xc23e709884af8c9e, lambda v: struct.pack("<I", v), str)
INT64 = T("int64", 0x9fde9219ac209add, lambda v: struct.pack("<q", v), str)
UINT64 = T("uint64", 0xf382702ad28e62bc, lambda v: struct.pack("<Q", v), str)
FLOAT32 = T("float32", 0xb8eaac75a0647f08, lambda v: struct.pack("<f", v), lambda v: g(f32(v)))
FLOAT64 = T("float64", 0xb82349a9e5cba34f, lambda v: struct.pack("<d", v), g)
V2F32 = T("vector2_float32", 0x8a8e9f739a901835, *floats("f", 2, f32), vector=True)
V3F32 = T("vector3_float32", 0xa343cd24ade23425, *floats("f", 3, f32), vector=True)
V4F32 = T("vector4_float32", 0x64457f37658e3789, *floats("f", 4, f32), vector=True)
V2F64 = T("vector2_float64", 0xba736781080a9c0f, *floats("d", 2, float), vector=True)
V3F64 = T("vector3_float64", 0xa343a2d3a4c23425, *floats("d", 3, float), vector=True)
STRING8 = T("string8", 0xa428768cbd736e62, text_bytes, str)
STRING8U = T("string8u", fnv("string8u"), text_bytes, str)
# Fixed texts of every capacity share one name and one id.
STRINGT8C = T("stringt8c", fnv("jxstringt8c"), text_bytes, str)


# Members: ("value", name, type, value), ("list", name, element type, values),
# ("array", ...), ("list_fixed", ...), ("object", name, class, members),
# ("objects", name, class, [members, ...]).
def value(name, t, v): return ("value", name, t, v)
def vlist(name, t, vs): return ("list", name, t, vs)
def array(name, t, vs): return ("array", name, t, vs)
def fixed(name, t, vs): return ("list_fixed", name, t, vs)
def obj(name, cls, members): return ("object", name, cls, members)
def objs(name, cls, elements): return ("objects", name, cls, elements)


def header(tid, name_hash, size, first):
    return struct.pack("<QQQQ", tid, name_hash, size, first)


def container(tid, name_hash, body):
    return header(tid, name_hash, 32 + len(body), 32) + body


def write_members(members):
    out = b""
    for kind, name, t, v in members:
        if kind == "object":
            out += container(fnv(t), fnv(name), write_members(v))
        elif kind == "objects":
            body = b"".join(container(fnv(t), fnv(name), write_members(e)) for e in v)
            out += container(fnv(t), fnv(name), body)
        else:
            data = t.pack(v) if kind == "value" else b"".join(t.pack(x) for x in v)
            size = 32 + len(data)
            out += header(t.id, fnv(name), size, size + (8 - size % 8) % 8) + pad8(data)
    return out


def binary(cls, members):
    obj_record = container(fnv(cls), OBJECT_HASH, write_members(members))
    return container(fnv(cls), ROOT_HASH, obj_record)


PREFIX = {"list": "list_", "array": "array_", "list_fixed": "list_fixed_"}


def text_members(members, indent):
    pad = " " * indent
    lines = []
    for kind, name, t, v in members:
        if kind == "object":
            lines.append(f"{pad}<[{t}][{name}][]")
            lines += text_members(v, indent + 4)
            lines.append(f"{pad}>")
        elif kind == "objects":
            lines.append(f"{pad}<[list_{t}][{name}][]")
            for i, e in enumerate(v):
                lines.append(f"{pad}    <[{t}][element][{i}]")
                lines += text_members(e, indent + 8)
                lines.append(f"{pad}    >")
            lines.append(f"{pad}>")
        elif kind == "value":
            lines.append(f"{pad}<[{t.name}][{name}][{t.text(v)}]>")
        else:
            # Elements each followed by one blank; vectors in parentheses (a
            # fixed list always parenthesises).
            paren = t.vector or kind == "list_fixed"
            items = "".join(("(" + t.text(x) + ")" if paren else t.text(x)) + " " for x in v)
            lines.append(f"{pad}<[{PREFIX[kind]}{t.name}][{name}][{items}]>")
    return lines


def text(cls, members):
    lines = ["<[file][][]", f"    <[{cls}][][]"] + text_members(members, 8) + ["    >", ">"]
    return "".join(line + "\n" for line in lines).encode("utf-8")


# ---------------------------------------------------------------------------
# The records, members in stored order.

def plant(position, altitude, height_range, group, species):
    return [value("position", V2F64, position), value("altitude", FLOAT32, altitude),
            value("height_range", V2F32, height_range), value("group", STRINGT8C, group),
            value("species", STRINGT8C, species)]


def plant_collection(position, size, group, species, num, first):
    return [value("world_grid_position", V2F64, position), value("world_grid_size", FLOAT64, size),
            value("plant_group", STRING8U, group), value("plant_species", UINT8, species),
            value("num_plants", UINT32, num), value("first_index", UINT32, first)]


def plant_collections(num, raw, cells):
    return [value("num_plants", UINT32, num), vlist("plants_raw_data", UINT8, raw),
            objs("plant_collections", "plant_collection", cells)]


def building(position, direction, length, width, floors, roof, usage):
    return [value("position", V3F64, position), value("direction", FLOAT32, direction),
            value("length", FLOAT32, length), value("width", FLOAT32, width), value("floors", INT32, floors),
            value("roof", STRINGT8C, roof), value("usage", STRINGT8C, usage)]


def building_shaped(position, size_dir, usage, form, roof, shape, i_val, f_val):
    return [value("position", V3F64, position), value("size_dir", V4F32, size_dir),
            value("usage", STRINGT8C, usage), value("form", STRINGT8C, form), value("roof", STRINGT8C, roof),
            value("shape", UINT32, shape), array("i_val", UINT32, i_val), array("f_val", FLOAT32, f_val)]


def building_complex(position, size_dir, usage, form, roof, points, ival):
    return [value("position", V3F64, position), value("size_dir", V4F32, size_dir),
            value("usage", STRINGT8C, usage), value("form", STRINGT8C, form), value("roof", STRINGT8C, roof),
            fixed("point", V2F32, points), value("ival", UINT32, ival)]


def light(position, direction1, falloff, color, intensity, flashing, group_index):
    return [value("position", V3F64, position), value("direction1", V3F32, direction1),
            value("direction1_falloff", V2F32, falloff), value("color", V3F32, color),
            value("intensity", FLOAT32, intensity), value("flashing", V4F32, flashing),
            value("group_index", UINT32, group_index)]


def lightc(position, direction, color, intensity, radius, cone):
    return [value("position", V3F64, position), value("direction", V3F64, direction),
            value("color", V4F32, color), value("intensity", FLOAT32, intensity),
            value("radius", FLOAT32, radius), value("cone_data", V2F32, cone)]


def lightc_group(name, lights):
    return [value("name", STRING8U, name), objs("lights", "lightc", lights)]


def airport_light(type_name, configuration, position, orientation, group_index):
    return [value("type_name", STRING8U, type_name), value("configuration", STRING8U, configuration),
            value("position", V3F64, position), value("orientation", FLOAT64, orientation),
            value("group_index", UINT32, group_index)]


def generic_object(type_, tags, position, size_dir, i_val, u_val, f_val):
    return [value("type", STRING8U, type_), value("tags", STRING8U, tags), value("position", V3F64, position),
            value("size_dir", V4F32, size_dir), array("i_val", INT64, i_val), array("u_val", UINT64, u_val),
            array("f_val", FLOAT32, f_val)]


def xref(name, position, direction, scale):
    return [value("name", STRING8U, name), value("position", V3F64, position),
            value("direction", FLOAT32, direction), value("scale_factor", FLOAT32, scale)]


def cultivation(coordinate_system="lonlat", folder="", plants=(), collections=None, buildings=(), shaped=(),
                complexes=(), lights=(), groups=(), airport=(), generic=(), xrefs=()):
    return [value("coordinate_system", STRING8, coordinate_system),
            value("buildings_texture_folder", STRING8, folder),
            objs("plant_list", "plant", list(plants)),
            obj("plant_collection_list", "plant_collections", collections or plant_collections(0, [], [])),
            objs("building_list", "building", list(buildings)),
            objs("building_shaped_list", "building_shaped", list(shaped)),
            objs("building_complex_list", "building_complex", list(complexes)),
            objs("light_list", "light", list(lights)),
            objs("lightc_group_list", "lightc_group", list(groups)),
            objs("airport_light_list", "airport_light", list(airport)),
            objs("generic_object_list", "generic_object", list(generic)),
            objs("xref_list", "xref", list(xrefs))]


# The sample: one of each entry, values chosen apart from the defaults (the
# cone light keeps its defaults, whose colour is no exact float32).
SAMPLE = cultivation(
    folder="textures/buildings/",
    plants=[plant((8.5, 47.25), 410.5, (2, 6.5), "conifer", "spruce")],
    collections=plant_collections(3, [1, 2, 3, 250], [plant_collection((8.25, 47.125), 0.125, "broadleaf", 7, 3, 0)]),
    buildings=[building((1.5, 2.5, 3.25), 90, 12, 8, 3, "hip", "commercial")],
    shaped=[building_shaped((4, 5, 6), (10, 20, 9, 45), "industrial", "lshape", "flat", 2, (7, 8, 9, 10),
                            (0.25, -1.5))],
    complexes=[building_complex((7, 8, 9), (30, 40, 12, 180), "office", "courtyard", "gable",
                                [(1, 2), (3, 4), (-5, 6.5)], 11)],
    lights=[light((0.5, 0.25, 100), (0, 0, -1), (-2, -1), (1, 0.5, 0.25), 3, (0.5, 0, 1, 0), 2)],
    groups=[lightc_group("apron", [lightc((10, 20, 30), (0, 0, -1), (248 / 255, 238 / 255, 227 / 255, 1), 5, 50,
                                          (0.5, 0.9))])],
    airport=[airport_light("edge", "white", (1, 2, 3), 270.5, 1)],
    generic=[generic_object("windsock", "animated lit", (11, 12, 13), (1, 1, 6, 30), (-3, 4),
                            (5, 18446744073709551615), (0.75, 2))],
    xrefs=[xref("hangar_a", (14, 15, 16), 12.5, 2)],
)


def main():
    files = {
        "empty.toc": binary("cultivation", cultivation()),
        "sample.toc": binary("cultivation", SAMPLE),
        "sample.toc.txt": text("cultivation", SAMPLE),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
