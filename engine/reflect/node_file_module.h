// node_file_module.h: the node-file module "jxfile" (priority 4): the type
// registry of node types (names, fixed 64-bit type ids, node factories),
// the cache of name hashes, node creation by type id, and the key material
// of enciphered node packages, which callers set.
// Uses foundation (modules, strings, SHA-1) and the node classes.
//
// The registry fills itself on first use, or when the module starts,
// whichever comes first. Every function here may be called from any thread;
// one mutex guards the registry, the name cache and the keys.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/module.h"
#include "jx/reflect/node_file_node.h"
#include "jx/foundation/string8.h"

namespace jx {

// Key material of enciphered node packages: the header is deciphered with
// header_key; the body with body_key_outer and then with body_key_inner.
// Only the first 255 bytes of a key are used.
struct jxfile_package_keys {
    string8u header_key;
    string8u body_key_outer;
    string8u body_key_inner;

    // All three keys are set.
    bool IsComplete() const
    {
        return header_key.length != 0 && body_key_outer.length != 0 && body_key_inner.length != 0;
    }
};

class jxfile_module : public jxmodule {
public:
    // Builds the type registry. Returns 1.
    int32 Init() override;
    const char* GetName() override { return "jxfile"; }
    int32 GetPriority() override { return 4; }

    // Replaces the key material of enciphered packages (all readers, from
    // the next open on). Without complete keys such packages are refused.
    static void SetPackageKeys(const jxfile_package_keys& keys);
    // Forgets the key material.
    static void ClearPackageKeys();
    // A copy of the key material; false when it is not complete.
    static bool GetPackageKeys(jxfile_package_keys& keys);
};

class jxfile_type_registry {
public:
    // Registers the 29 node types with their fixed ids and factories (an
    // existing entry is never replaced); later calls change nothing.
    // Returns 1.
    static int32 Build();
};

// The type id of a type name: a registered name's fixed id, else the SHA-1
// fold of the name's first 511 units (as 16-bit little-endian units, units
// of 256 and more as '?', zero bytes up to 4 bytes per unit of the name,
// at most 1024 bytes), remembered for the next call.
uint64 jxfile_type_id_of_name(const string8& type_name);

// The name hash of a node name (jxstringhash over the low byte of each
// unit), remembered for the next call.
uint64 jxfile_name_hash_of(const string8& name);

// A new node of the type, owned by the caller: made by the type's factory,
// or a plain node carrying the id when the type has none.
jxfile_node* jxfile_create_node(uint64 type_id);

}  // namespace jx
