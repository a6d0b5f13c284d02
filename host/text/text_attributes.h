// Text attributes: attribute objects, their value and kind interfaces, and AttributeBossList,
// the host's list of attribute overrides.
//
// An attribute object is a boss of an attribute class (kTextAttrBaseBoss or a class derived
// from it) made outside any database with CreateObject(class, IID); it starts with its class's
// default value (attribute_registry.h). It carries one value interface, chosen by its class,
// and ITextAttrKind, which tells paragraph attributes from character ones. Every value
// interface has op 5, the range the attribute allows (false when it has none); the stroke
// type's op 5 is its second half instead.
//
// Two attributes are equal when their classes and persistent bytes are equal: the bytes are
// the images of the object's persistent implementations (the attribute image, below). An
// AttributeBossList keeps, per entry, the class, the image and the object; an entry of a
// class that is not registered (a plug-in's, read without it) keeps its image alone and is
// written back unchanged. Attribute objects held by a list are shared with whoever asks for
// them: treat them as values and apply a new object to change one.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/text/tab_stop.h"

class IDataBase;
class IPMStream;

// On every attribute object; the framework makes attributes of a class through it.
class IPMPersist : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPMPERSIST;
};

class ITextAttrKind : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRKIND;
    // op 3: true for a paragraph attribute. Classes the registry does not list (a plug-in's,
    // derived from kTextAttrBaseBoss) are character attributes.
    virtual bool IsParagraphAttribute() const = 0;
};

// The value interfaces. Each op 5 gives the range the attribute's class allows.

class ITextAttrUInt32 : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRUINT32;
    virtual void Set(uint32_t value) = 0;                               // op 3
    virtual uint32_t Get() const = 0;                                   // op 4
    virtual bool GetRange(uint32_t* minimum, uint32_t* maximum) const = 0;  // op 5
};

class ITextAttrBoolean : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRBOOLEAN;
    virtual void Set(bool value) = 0;                                   // op 3
    virtual bool Get() const = 0;                                       // op 4
    virtual bool GetRange(bool* minimum, bool* maximum) const = 0;      // op 5
};

class ITextAttrIntValue : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRINTVALUE;
    virtual void Set(int32_t value) = 0;                                // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrEnum : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRENUM;
    virtual void Set(int32_t value) = 0;                                // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrClassID : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRCLASSID;
    virtual void Set(ClassID value) = 0;                                // op 3
    virtual ClassID Get() const = 0;                                    // op 4
    virtual bool GetRange(ClassID* minimum, ClassID* maximum) const = 0;  // op 5
};

class ITextAttrOnOff : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRONOFF;
    virtual void Set(bool on) = 0;                                      // op 3
    virtual bool Get() const = 0;                                       // op 4
    virtual bool GetRange(bool* minimum, bool* maximum) const = 0;      // op 5
};

class ITextAttrInt16 : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRINT16;
    virtual void Set(int16_t value) = 0;                                // op 3
    virtual int16_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int16_t* minimum, int16_t* maximum) const = 0;  // op 5
};

class ITextAttrInt32 : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRINT32;
    virtual void Set(int32_t value) = 0;                                // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrRealNumber : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRREALNUMBER;
    virtual double Get() const = 0;                                     // op 3
    virtual void Set(const double& value) = 0;                          // op 4
    virtual bool GetRange(double* minimum, double* maximum) const = 0;  // op 5
};

class ITextAttrFigureStyle : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRFIGURESTYLE;
    virtual int32_t Get() const = 0;                                    // op 3
    virtual void Set(int32_t style) = 0;                                // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrPositionalForm : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRPOSITIONALFORM;
    virtual void Set(int32_t form) = 0;                                 // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrTwoState : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRTWOSTATE;
    virtual void Set(int32_t state) = 0;                                // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrChoice : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRCHOICE;
    virtual int32_t Get() const = 0;                                    // op 3
    virtual void Set(int32_t choice) = 0;                               // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrPosition : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRPOSITION;
    virtual void Set(int32_t position) = 0;                             // op 3
    virtual int32_t Get() const = 0;                                    // op 4
    virtual bool GetRange(int32_t* minimum, int32_t* maximum) const = 0;  // op 5
};

class ITextAttrToggle : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRTOGGLE;
    virtual void Set(bool on) = 0;                                      // op 3
    virtual bool Get() const = 0;                                       // op 4
    virtual bool GetRange(bool* minimum, bool* maximum) const = 0;      // op 5
};

class ITextAttrUID : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRUID;
    virtual UID Get() const = 0;                                        // op 3
    virtual void Set(UID value) = 0;                                    // op 4
    virtual bool GetRange(UID* minimum, UID* maximum) const = 0;        // op 5
};

class ITextAttrTabStops : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRTABSTOPS;
    virtual void Set(const TabStopTable& table) = 0;                    // op 3
    virtual TabStopTable Get() const = 0;                               // op 4
    virtual bool GetRange(TabStopTable* minimum, TabStopTable* maximum) const = 0;  // op 5
};

// A stroke type as its two 32-bit halves.
class ITextAttrStrokeType : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRSTROKETYPE;
    virtual uint32_t GetFirstHalf() const = 0;                          // op 3
    virtual uint32_t GetSecondHalf() const = 0;                         // op 5
    virtual void Set(uint32_t first, uint32_t second) = 0;              // op 8
};

class ITextAttrString : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRSTRING;
    virtual PMString Get() const = 0;                                   // op 3
    virtual void Set(const PMString& value) = 0;                        // op 4
    virtual bool GetRange(PMString* minimum, PMString* maximum) const = 0;  // op 5
};

// The attribute image: the images of an attribute object's persistent implementations as
// one string, by implementation: count (32), then per implementation its ID (32), byte length
// (32) and bytes. Empty for null.
std::string AttributeImageOf(const IPMUnknown* attribute);
// A new attribute object of a class (outside any database) read from its image, queried for
// iid, with one reference; null when the class is not registered, lacks iid or the image
// does not read whole.
IPMUnknown* MakeAttributeFromImage(ClassID cls, std::string_view image, PMIID iid);

class AttributeBossList {
public:
    AttributeBossList() = default;
    AttributeBossList(const AttributeBossList&) = default;
    AttributeBossList(AttributeBossList&&) noexcept = default;
    AttributeBossList& operator=(const AttributeBossList&) = default;
    AttributeBossList& operator=(AttributeBossList&&) noexcept = default;

    // Entries are sorted by class, one per class; n counts from 0, and from the last entry
    // backwards for iteration from the end.
    int32_t CountBosses() const { return static_cast<int32_t>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    ClassID GetClassN(int32_t n) const;
    // The attribute of entry n (or of a class) queried for iid, with one reference; null past
    // the end, for a class not in the list, or when the entry's class is not registered.
    IPMUnknown* QueryBossN(int32_t n, PMIID iid) const;
    IPMUnknown* QueryByClassID(ClassID cls, PMIID iid) const;
    // The image of entry n; empty past the end.
    const std::string& GetImageN(int32_t n) const;

    bool ContainsAttribute(ClassID cls) const;
    // The list holds an attribute of the same class with the same bytes.
    bool ContainsExact(const IPMUnknown* attribute) const;

    // Adds the attribute, replacing the entry of its class; null does nothing.
    void ApplyAttribute(const IPMUnknown* attribute);
    // Applies every entry of another list (null does nothing), its entries replacing ours.
    void ApplyAttributes(const AttributeBossList* other);
    void ClearOverride(ClassID cls);
    // Removes every class the other list holds.
    void ClearOverrides(const AttributeBossList* other);
    void ClearAllOverrides() { entries_.clear(); }
    // A new list of this list's entries of the classes the other list holds.
    std::unique_ptr<AttributeBossList> CopyTheseAttributes(const AttributeBossList* these) const;

    // Same classes with the same bytes, entry by entry. The database is where UID values
    // would be resolved; the bytes already decide.
    bool IsEqual(const AttributeBossList* other, IDataBase* db) const;
    friend bool operator==(const AttributeBossList& a, const AttributeBossList& b) { return a.IsEqual(&b, nullptr); }

    // An entry as stored: the class and its image (an attribute of an unregistered class).
    void ApplyImage(ClassID cls, std::string image);

    // Stream: entry count (32), then per entry its class (32), image length (32) and image.
    // A list that does not read whole is left empty with the stream failed.
    void ReadWrite(IPMStream* stream);

private:
    struct Entry {
        ClassID cls;
        std::string image;
        mutable InterfacePtr<IPMUnknown> object;  // made on first request when not given
    };
    std::vector<Entry>::iterator Find(ClassID cls);
    std::vector<Entry>::const_iterator Find(ClassID cls) const;
    void Put(Entry entry);

    std::vector<Entry> entries_;
};

// The list of a strand's run, shared by the run and whoever asked for it.
using AttributeBossListRef = std::shared_ptr<const AttributeBossList>;
