// Private to host/layout: the stored records of the layout's persistent implementations,
// their one codec (used both by the implementations' ReadWrite and by the check of opened
// documents), and helpers the layout's sources share.
//
// Each record is an implementation's whole image. Integers are 32-bit, reals 8-byte IEEE
// doubles, booleans one byte, UIDs 32-bit, strings a 32-bit UTF-16 unit count and the units,
// all little-endian (the record codec, host/core/stream_records.h, whose transfers the records
// are written for). A list is a 32-bit count and its entries. The headers of the interfaces
// give each record's fields in order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/database.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/core/stream_records.h"
#include "host/layout/geometry.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"

class ICommand;

namespace layout_records {

using stream_records::ImageReader;
using stream_records::StreamXfer;
using stream_records::XferList;

// Reads an image through to its end without keeping the entries of its lists, noting a real
// that is not finite: enough to check a record whose every real must be finite.
class ImageScanner : public ImageReader {
public:
    static constexpr bool kKeeps = false;
    using ImageReader::ImageReader;
    void Real(double& v) {
        ImageReader::Real(v);
        allFinite_ = allFinite_ && std::isfinite(v);
    }
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        ImageReader::Reals(v);
        for (double* d : v) allFinite_ = allFinite_ && std::isfinite(*d);
    }
    bool AllFinite() const { return allFinite_; }

private:
    bool allFinite_ = true;
};

template <class X>
void XferPoint(X& x, PMPoint& p) {
    x.Real(p.x);
    x.Real(p.y);
}

template <class X>
void XferRect(X& x, PMRect& r) {
    x.Real(r.left);
    x.Real(r.top);
    x.Real(r.right);
    x.Real(r.bottom);
}

template <class X>
void XferMatrix(X& x, PMMatrix& m) {
    double v[6] = {m.A(), m.B(), m.C(), m.D(), m.TX(), m.TY()};
    double* p[6] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]};
    x.Reals(p);
    if (x.Reading()) m = PMMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
}

template <class X>
void XferUIDs(X& x, std::vector<UID>& uids) {
    XferList(x, uids, [&x](UID& u) { x.Uid(u); });
}

inline bool Finite(const PMPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool Finite(const PMRect& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}
inline bool Usable(const PMMatrix& m) {
    return std::isfinite(m.A()) && std::isfinite(m.B()) && std::isfinite(m.C()) && std::isfinite(m.D()) &&
           std::isfinite(m.TX()) && std::isfinite(m.TY()) && m.IsInvertible();
}

struct UIDListRecord {
    std::vector<UID> uids;
    template <class X>
    void Xfer(X& x) { XferUIDs(x, uids); }
};

struct HierarchyRecord {
    UID parent;
    std::vector<UID> children;
    template <class X>
    void Xfer(X& x) {
        x.Uid(parent);
        XferUIDs(x, children);
    }
};

struct DocumentLayerRecord {
    PMString name;
    bool visible = true;
    bool locked = false;
    template <class X>
    void Xfer(X& x) {
        x.String(name);
        x.Bool(visible);
        x.Bool(locked);
    }
};

struct UIDRecord {
    UID uid;
    template <class X>
    void Xfer(X& x) { x.Uid(uid); }
};

struct MasterSpreadRecord {
    PMString prefix;
    PMString baseName;
    template <class X>
    void Xfer(X& x) {
        x.String(prefix);
        x.String(baseName);
    }
};

struct PageSizeRecord {
    double width = 612;
    double height = 792;
    template <class X>
    void Xfer(X& x) {
        x.Real(width);
        x.Real(height);
    }
    bool Valid() const { return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0; }
};

struct MatrixRecord {
    PMMatrix matrix;
    template <class X>
    void Xfer(X& x) { XferMatrix(x, matrix); }
    bool Valid() const { return Usable(matrix); }
};

struct OverrideListRecord {
    std::vector<std::pair<UID, UID>> entries;  // master item, override
    template <class X>
    void Xfer(X& x) {
        XferList(x, entries, [&x](std::pair<UID, UID>& e) {
            x.Uid(e.first);
            x.Uid(e.second);
        });
    }
};

struct PageNameRecord {
    PMString name;
    PMString numberText;
    template <class X>
    void Xfer(X& x) {
        x.String(name);
        x.String(numberText);
    }
};

struct FrameDataRecord {
    bool graphic = false;
    bool flag = false;
    template <class X>
    void Xfer(X& x) {
        x.Bool(graphic);
        x.Bool(flag);
    }
};

struct PagesPerSpreadRecord {
    int32_t count = 1;
    template <class X>
    void Xfer(X& x) { x.Int32(count); }
    bool Valid() const { return count >= 1 && count <= 10; }
};

// Sections: first page, start number.
struct SectionListRecord {
    std::vector<std::pair<UID, int32_t>> sections;
    template <class X>
    void Xfer(X& x) {
        XferList(x, sections, [&x](std::pair<UID, int32_t>& e) {
            x.Uid(e.first);
            x.Int32(e.second);
        });
    }
    bool Valid() const {
        for (const auto& [page, start] : sections)
            if (page == kInvalidUID || start < 1 || start > 999999) return false;
        return true;
    }
};

struct BindingRecord {
    int32_t binding = -1;
    template <class X>
    void Xfer(X& x) { x.Int32(binding); }
    bool Valid() const { return binding >= -1 && binding <= 9999; }
};

struct MarginsRecord {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    template <class X>
    void Xfer(X& x) {
        double* v[4] = {&left, &top, &right, &bottom};
        x.Reals(v);
    }
    bool Valid() const {
        for (double d : {left, top, right, bottom})
            if (!std::isfinite(d) || d < 0 || d > 1e6) return false;
        return true;
    }
};

struct PathRecord {
    PMPathList paths;
    template <class X>
    void Xfer(X& x) {
        XferList(x, paths, [&x](PMPath& path) {
            x.Bool(path.closed);
            XferList(x, path.points, [&x](PMPathPoint& p) {
                double* v[6] = {&p.anchor.x, &p.anchor.y, &p.left.x, &p.left.y, &p.right.x, &p.right.y};
                x.Reals(v);
            });
        });
    }
    bool Valid() const {
        for (const PMPath& path : paths)
            for (const PMPathPoint& p : path.points)
                if (!Finite(p.anchor) || !Finite(p.left) || !Finite(p.right)) return false;
        return true;
    }
};

struct ImageSizeRecord {
    int32_t width = 1;
    int32_t height = 1;
    template <class X>
    void Xfer(X& x) {
        x.Int32(width);
        x.Int32(height);
    }
    bool Valid() const { return width > 0 && height > 0; }
};

struct ImageAttributesRecord {
    int32_t format = 0;
    int32_t colorCode = 0;
    template <class X>
    void Xfer(X& x) {
        x.Int32(format);
        x.Int32(colorCode);
    }
    // A format is 0 (none) or a type code, which is four characters of ASCII: never negative,
    // and below INT32_MAX, so that the code + 1 the framework answers stays a number. Any
    // colour code reads (an unknown one is "another kind").
    bool Valid() const { return format >= 0 && format < INT32_MAX; }
};

struct StringRecord {
    PMString text;
    template <class X>
    void Xfer(X& x) { x.String(text); }
};

struct LabelRecord {
    PMString label;
    KeyedLabelList keyed;
    template <class X>
    void Xfer(X& x) {
        x.String(label);
        XferList(x, keyed, [&x](std::pair<PMString, PMString>& e) {
            x.String(e.first);
            x.String(e.second);
        });
    }
};

struct BoolRecord {
    bool value = false;
    template <class X>
    void Xfer(X& x) { x.Bool(value); }
};

struct ColumnsRecord {
    int32_t count = 1;
    double gutter = 12;
    template <class X>
    void Xfer(X& x) {
        x.Int32(count);
        x.Real(gutter);
    }
    // At most kMaxColumns: composition makes a parcel per column, so a file must not ask for
    // millions.
    static constexpr int32_t kMaxColumns = 40;
    bool Valid() const { return count >= 1 && count <= kMaxColumns && std::isfinite(gutter) && gutter >= 0; }
};

struct BoundsRecord {
    PMRect bounds;
    template <class X>
    void Xfer(X& x) { XferRect(x, bounds); }
    bool Valid() const { return Finite(bounds) && bounds.right >= bounds.left && bounds.bottom >= bounds.top; }
};

// Base of the persistent implementations: one record, read and written by its codec. A
// record that does not read whole starts again from its defaults (a document that opened
// passed the check, so this only meets data read past that check).
template <class Interface, class Record>
class PersistRecord : public CPMUnknown<Interface> {
public:
    explicit PersistRecord(IPMUnknown* boss) : CPMUnknown<Interface>(boss) {}

    void ReadWrite(IPMStream* stream, ImplementationID) {
        StreamXfer x(stream);
        record_.Xfer(x);
        if (x.Reading() && !x.Good()) record_ = Record{};
    }

protected:
    // Call before every change of the record.
    void Change() const { this->PreDirty(); }

    Record record_;
};

// Helpers over a document's layout.
ClassID ClassOf(IDataBase* db, UID uid);
bool IsA(IDataBase* db, UID uid, ClassID base);
inline bool IsPageItem(IDataBase* db, UID uid) { return IsA(db, uid, kPageItemBoss); }
// The spread layer (ISpreadLayer) an object lies in answers locked: the item is on a locked
// layer.
bool IsOnLockedLayer(IDataBase* db, UID uid);
// The object's inner bounds, as IGeometry op 7 gives them.
PMRect InnerBoundsOf(IDataBase* db, UID uid);
// The spline item that is the parent of an item; kInvalidUID when the parent is none.
UID ParentFrameOf(IDataBase* db, UID uid);
// The item exists and is neither locked nor on a locked layer.
bool IsChangeableItem(IDataBase* db, UID uid);
// Each item's subject (of those that exist) hears the command's class on protocol
// kIID_IPAGEITEMADORNMENTLIST, the command as changedBy.
void AnnounceItemChange(ICommand* cmd, const UIDList& items);

}  // namespace layout_records
