#include "mesh.h"

#include "reflect_class.h"

const jxtype_descriptor* jxxglmesh::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxglmesh>("jxxglmesh", {
        //  name                   field
        {   "point_list",          &jxxglmesh::point_list         },
        {   "face_indices_list",   &jxxglmesh::face_indices_list  },
    });
    return type;
}

const jxtype_descriptor* jxxface::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxface>("jxxface", {
        //  name    field
        {   "face", &jxxface::face  },
    });
    return type;
}
