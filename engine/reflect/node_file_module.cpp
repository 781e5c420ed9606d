/*
 * Keeps one process-wide registry, guarded by the single mutex in module_state, that maps node
 * type names to 64-bit ids and ids to node factories, together with a name-hash cache and the
 * package keys. build_locked fills the registry lazily from a static table the first time a type
 * lookup, node creation or module Init runs. An unknown type name gets an id folded from its SHA-1
 * digest. Those ids, like name hashes, are cached only while the maps stay under the size caps.
 * jxfile_create_node looks up the factory under the lock but calls it after releasing the lock.
 */
#include "jx/reflect/node_file_module.h"

#include <array>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

#include "jx/reflect/node_file_values.h"
#include "jx/foundation/sha1.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_ids.h"

namespace jx {

namespace {

// One registered node type.
struct registered_type {
    const char* name = "";
    uint64 type_id = 0;
    const jxfile_node_factory* factory = nullptr;  // null: a plain node
};

template <class Node>
const jxfile_node_factory* factory_of()
{
    // One factory object per Node class, built on the first call and kept for the rest of the
    // process, so the pointers stored in the registry stay valid after the mutex is released.
    static const jxfile_node_factory_of<Node> factory;
    return &factory;
}

template <class Node>
registered_type value_type(const char* name)
{
    return {name, Node::kTypeId, factory_of<Node>()};
}

// The registered types in registration order (built on first use, so that
// no static initialiser depends on another unit's).
template <class Visit>
void for_each_registered_type(Visit visit)
{
    // The file type gets a plain-node factory for kNodeFile. The other three structural types have
    // a null factory and so fall back to a plain node in jxfile_create_node.
    static const jxfile_plain_node_factory file_factory(jxtype_id::kNodeFile);
    static const registered_type kTable[] = {
    //  name                type id                      factory
    {"file",            jxtype_id::kNodeFile,       &file_factory},
    {"compress",        jxtype_id::kNodeCompress,   nullptr},
    {"dictionary",      jxtype_id::kNodeDictionary, nullptr},
    {"generic",         jxtype_id::kNodeGeneric,    nullptr},
    //  value types: the id is the node class's
    value_type<jxfile_value_node<bool>>("bool"),
    value_type<jxfile_value_node<int32>>("int32"),
    value_type<jxfile_value_node<uint32>>("uint32"),
    value_type<jxfile_value_node<int64>>("int64"),
    value_type<jxfile_value_node<uint64>>("uint64"),
    value_type<jxfile_value_node<float32>>("float32"),
    value_type<jxfile_value_node<float64>>("float64"),
    value_type<jxfile_value_node<vector3_float32>>("jxvector3f"),
    value_type<jxfile_value_node<vector4_float32>>("jxvector4f"),
    value_type<jxfile_value_node<matrix3_float32>>("jxmatrix3f"),
    value_type<jxfile_value_node<matrix4_float32>>("jxmatrix4f"),
    value_type<jxfile_value_node<vector3_float64>>("jxvector3d"),
    value_type<jxfile_value_node<vector4_float64>>("jxvector4d"),
    value_type<jxfile_value_node<matrix3_float64>>("jxmatrix3d"),
    value_type<jxfile_value_node<matrix4_float64>>("jxmatrix4d"),
    value_type<jxfile_value_node<string8>>("string8"),
    value_type<jxfile_value_node<jxstringhash>>("jxstringhash"),
    value_type<jxfile_vecn_node<uint8>>("vecnuint8"),
    value_type<jxfile_vecn_node<uint16>>("vecnuint16"),
    value_type<jxfile_vecn_node<uint32>>("vecnuint32"),
    value_type<jxfile_vecn_node<int32>>("vecnint32"),
    value_type<jxfile_vecn_node<float32>>("vecnfloat32"),
    value_type<jxfile_vecn_node<float64>>("vecnfloat64"),
    value_type<jxfile_vecn_node<vector3_float32>>("vecnjxvector3f"),
    value_type<jxfile_vecn_node<vector4_float32>>("vecnjxvector4f"),
    };
    // This check ties the table to the count stated in the header; adding or removing a row means
    // updating both.
    static_assert(std::size(kTable) == 29, "the node-file module registers 29 types");
    for (const registered_type& t : kTable)
        visit(t);
}

// The caches remember at most this many names each, of at most this many
// units; further names are computed on every call. Names come from files,
// so they must not grow the process without bound.
constexpr uint64 kMaxCachedNames = 1 << 16;
constexpr uint64 kMaxCachedNameUnits = 1024;

using name_key = std::u16string;

name_key key_of(const string8& name)
{
    // Keys are the name's units taken as char16_t code units, so lookups compare names unit by
    // unit.
    return name_key(reinterpret_cast<const char16_t*>(name.data), name.length);
}

// The fields are read and written only while mutex is held; built changes once, from false to
// true.
struct module_state {
    std::mutex mutex;
    bool built = false;
    std::unordered_map<name_key, uint64> name_hashes;
    std::unordered_map<name_key, uint64> type_ids;                     // type name -> id
    std::unordered_map<uint64, const jxfile_node_factory*> factories;  // registered ids
    jxfile_package_keys keys;
};

module_state& state()
{
    static module_state s;
    return s;
}

// Fills the registry once; the caller holds the mutex.
void build_locked(module_state& s)
{
    if (s.built)
        return;
    for_each_registered_type([&s](const registered_type& t) {
        // emplace leaves an existing entry in place, so a name or id appearing twice keeps its
        // first row.
        s.type_ids.emplace(key_of(string8(t.name)), t.type_id);
        s.factories.emplace(t.type_id, t.factory);
    });
    s.built = true;
}

template <class Map>
bool may_cache(const Map& map, const string8& name)
{
    // The 29 registered entries count toward the cap on type_ids. Once a map holds 65536 entries,
    // every new name is still computed but no longer stored.
    return map.size() < kMaxCachedNames && name.length <= kMaxCachedNameUnits;
}

// The SHA-1 fold of the name as 16-bit units.
uint64 fold_type_name(const string8& name)
{
    constexpr uint64 kUnits = 512;
    uint8 bytes[2 * kUnits] = {};
    // At most 511 units are copied, so the last two bytes of the 1024-byte buffer always stay
    // zero.
    const uint64 copied = name.length < kUnits - 1 ? name.length : kUnits - 1;
    for (uint64 i = 0; i < copied; ++i) {
        const uint16 u = name.data[i] >= 256 ? uint16('?') : name.data[i];
        bytes[2 * i] = uint8(u);
        bytes[2 * i + 1] = uint8(u >> 8);
    }
    // Names under 256 units hash 4 bytes per unit. For "ab" the input is a,0,b,0 followed by four
    // zero bytes, 8 bytes in all. Longer names always hash the whole 1024-byte buffer, zero-padded
    // past the copied units.
    const uint64 hashed = name.length < kUnits / 2 ? 4 * name.length : 2 * kUnits;
    const std::array<uint8, 20> d = jxsha1_result(bytes, hashed).GetDigest();
    uint64 id = 0;
    // Folds the 20-byte digest down to 8 bytes. Byte i is d[i]^d[i+8], and for i below 4 it is
    // also XORed with d[i+16]. The bytes are placed little-endian, so byte 0 lands in the low
    // bits.
    for (uint64 i = 0; i < 8; ++i) {
        uint8 b = d[i] ^ d[i + 8];
        if (i < 4)
            b ^= d[i + 16];
        id |= uint64(b) << (8 * i);
    }
    return id;
}

}  // namespace

int32 jxfile_module::Init() { return jxfile_type_registry::Build(); }

void jxfile_module::SetPackageKeys(const jxfile_package_keys& keys)
{
    module_state& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.keys = keys;
}

void jxfile_module::ClearPackageKeys() { SetPackageKeys(jxfile_package_keys{}); }

bool jxfile_module::GetPackageKeys(jxfile_package_keys& keys)
{
    module_state& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    keys = s.keys;
    // The copy is made even when the keys are incomplete; the return value only reports
    // completeness.
    return keys.IsComplete();
}

int32 jxfile_type_registry::Build()
{
    module_state& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    build_locked(s);
    return 1;
}

uint64 jxfile_type_id_of_name(const string8& type_name)
{
    module_state& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Building first puts the fixed ids in the map before any folded name can be cached, so a
    // registered name always returns its fixed id.
    build_locked(s);
    name_key key = key_of(type_name);
    const auto found = s.type_ids.find(key);
    if (found != s.type_ids.end())
        return found->second;
    const uint64 id = fold_type_name(type_name);
    if (may_cache(s.type_ids, type_name))
        s.type_ids.emplace(std::move(key), id);
    return id;
}

uint64 jxfile_name_hash_of(const string8& name)
{
    module_state& s = state();
    // Unlike the type lookups this needs no build, since name_hashes is filled only here.
    const std::lock_guard<std::mutex> lock(s.mutex);
    name_key key = key_of(name);
    const auto found = s.name_hashes.find(key);
    if (found != s.name_hashes.end())
        return found->second;
    const uint64 hash = jxstringhash(name).value;
    if (may_cache(s.name_hashes, name))
        s.name_hashes.emplace(std::move(key), hash);
    return hash;
}

jxfile_node* jxfile_create_node(uint64 type_id)
{
    const jxfile_node_factory* factory = nullptr;
    {
        module_state& s = state();
        const std::lock_guard<std::mutex> lock(s.mutex);
        build_locked(s);
        const auto found = s.factories.find(type_id);
        if (found != s.factories.end())
            factory = found->second;
    }
    // The factory is called outside the lock; the object is a static, so the pointer is still
    // valid.
    if (factory != nullptr)
        return factory->Create();
    // Unknown ids and registered ids with a null factory both end here, giving a plain node that
    // carries the id.
    return new jxfile_node(type_id);
}

}  // namespace jx
