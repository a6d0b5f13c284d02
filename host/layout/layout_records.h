// Private to host/layout: the stored records of the layout's persistent implementations,
// their one codec (used both by the implementations' ReadWrite and by the check of opened
// documents), and helpers the layout's sources share.
//
// Each record is an implementation's whole image. Integers are 32-bit, reals 8-byte IEEE
// doubles, booleans one byte, UIDs 32-bit, strings a 32-bit UTF-16 unit count and the units,
// all little-endian (the host stream's encoding, pm_stream.h). A list is a 32-bit count and
// its entries. The headers of the interfaces give each record's fields in order.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/database.h"
#include "host/core/pm_stream.h"
#include "host/core/pm_string.h"
#include "host/layout/geometry.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"

class ICommand;

namespace layout_records {

// Transfers values through a host stream, in its direction.
class StreamXfer {
public:
    static constexpr bool kKeeps = true;  // lists read are kept
    explicit StreamXfer(IPMStream* stream) : stream_(stream) {}
    bool Reading() const { return stream_->IsReading(); }
    bool Good() const { return stream_->GetStreamState() == kStreamStateGood; }
    void Fail() { stream_->SetStreamState(kStreamStateFailure); }
    void Int32(int32_t& v) { stream_->XferInt32(v); }
    void Real(double& v) { stream_->XferRealNumber(v); }
    void Bool(bool& v) { stream_->XferBool(v); }
    void Uid(UID& v) { stream_->XferReference(v); }
    void String(PMString& v) {
        v.ReadWrite(stream_);
        if (Reading()) v.SetTranslatable(false);
    }
    // Several reals in one transfer (the same bytes as one Real after another).
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        uint8_t buf[8 * N];
        if (!Reading())
            for (std::size_t i = 0; i < N; ++i) PutReal(*v[i], buf + 8 * i);
        if (stream_->XferByte(buf, sizeof buf) != sizeof buf && Reading()) {
            for (double* d : v) *d = 0;
            return;
        }
        if (Reading())
            for (std::size_t i = 0; i < N; ++i) *v[i] = GetReal(buf + 8 * i);
    }

private:
    static void PutReal(double d, uint8_t* out) {
        uint64_t u = 0;
        std::memcpy(&u, &d, sizeof d);
        for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
    }
    static double GetReal(const uint8_t* in) {
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(in[i]) << (8 * i);
        double d = 0;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }

    IPMStream* stream_;
};

// Reads an image held in memory, never past its end; a read past it fails the reader.
class ImageReader {
public:
    static constexpr bool kKeeps = true;
    explicit ImageReader(std::string_view bytes) : bytes_(bytes) {}
    bool Reading() const { return true; }
    bool Good() const { return good_; }
    void Fail() { good_ = false; }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    void Int32(int32_t& v) {
        uint32_t u = 0;
        if (Take(4)) u = Little(4);
        v = static_cast<int32_t>(u);
    }
    void Real(double& v) {
        uint64_t u = Take(8) ? Little(8) : 0;
        std::memcpy(&v, &u, sizeof v);
    }
    void Bool(bool& v) { v = Take(1) && Little(1) != 0; }
    void Uid(UID& v) {
        int32_t raw = 0;
        Int32(raw);
        v = UID(static_cast<uint32_t>(raw));
    }
    void String(PMString& v) {
        int32_t count = 0;
        Int32(count);
        std::u16string units;
        if (count < 0 || static_cast<std::size_t>(count) > (bytes_.size() - pos_) / 2) {
            if (count != 0) Fail();
        } else {
            units.resize(static_cast<std::size_t>(count));
            for (char16_t& c : units) {
                Take(2);
                c = static_cast<char16_t>(Little(2));
            }
        }
        v = PMString(std::u16string_view(units));
        v.SetTranslatable(false);
    }
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        if (!Take(8 * N)) {
            for (double* d : v) *d = 0;
            return;
        }
        const auto* in = reinterpret_cast<const unsigned char*>(bytes_.data() + start_);
        for (std::size_t i = 0; i < N; ++i) {
            uint64_t u = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&u, in + 8 * i, sizeof u);
            } else {
                for (int b = 0; b < 8; ++b) u |= static_cast<uint64_t>(in[8 * i + b]) << (8 * b);
            }
            std::memcpy(v[i], &u, sizeof u);
        }
    }

private:
    bool Take(std::size_t n) {
        if (!good_ || bytes_.size() - pos_ < n) {
            good_ = false;
            return false;
        }
        start_ = pos_;
        pos_ += n;
        return true;
    }
    uint64_t Little(std::size_t n) const {
        uint64_t u = 0;
        // The stored order is the machine's on most machines: then the bytes are the value.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&u, bytes_.data() + start_, n);
            return u;
        }
        for (std::size_t i = 0; i < n; ++i) u |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[start_ + i])) << (8 * i);
        return u;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    bool good_ = true;
};

// Reads an image through to its end without keeping the entries of its lists, failing at a
// real that is not finite: enough to check a record whose every real must be finite.
class ImageScanner : public ImageReader {
public:
    static constexpr bool kKeeps = false;
    using ImageReader::ImageReader;
    void Real(double& v) {
        ImageReader::Real(v);
        if (!std::isfinite(v)) Fail();
    }
    template <std::size_t N>
    void Reals(double* (&v)[N]) {
        ImageReader::Reals(v);
        for (double* d : v)
            if (!std::isfinite(*d)) Fail();
    }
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

// A count and the entries; a negative count fails the reader, and reading stops at the
// first entry that does not fit.
template <class X, class T, class Each>
void XferList(X& x, std::vector<T>& list, Each each) {
    auto count = static_cast<int32_t>(list.size());
    x.Int32(count);
    if (!x.Reading()) {
        for (T& t : list) each(x, t);
        return;
    }
    list.clear();
    if (count < 0) x.Fail();
    if constexpr (!X::kKeeps) {
        T t{};
        for (int32_t i = 0; i < count && x.Good(); ++i) each(x, t);
        return;
    }
    // A damaged count ends reading at the first entry that does not fit, so only a little is
    // reserved in advance.
    if (x.Good() && count > 0) list.reserve(static_cast<std::size_t>(std::min<int32_t>(count, 64)));
    for (int32_t i = 0; i < count && x.Good(); ++i) {
        T t{};
        each(x, t);
        if (x.Good()) list.push_back(std::move(t));
    }
}

template <class X>
void XferUIDs(X& x, std::vector<UID>& uids) {
    XferList(x, uids, [](X& xx, UID& u) { xx.Uid(u); });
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
        XferList(x, entries, [](X& xx, std::pair<UID, UID>& e) {
            xx.Uid(e.first);
            xx.Uid(e.second);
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

struct PathRecord {
    PMPathList paths;
    template <class X>
    void Xfer(X& x) {
        XferList(x, paths, [](X& xx, PMPath& path) {
            xx.Bool(path.closed);
            XferList(xx, path.points, [](X& xxx, PMPathPoint& p) {
                double* v[6] = {&p.anchor.x, &p.anchor.y, &p.left.x, &p.left.y, &p.right.x, &p.right.y};
                xxx.Reals(v);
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
        XferList(x, keyed, [](X& xx, std::pair<PMString, PMString>& e) {
            xx.String(e.first);
            xx.String(e.second);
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
