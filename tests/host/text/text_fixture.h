// A HostFixture with a new document, its text builder, and short ways to read stories: their
// text, their runs as text, and a value in effect.
#pragma once

#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/testing/host_fixture.h"
#include "host/testing/text_builder.h"
#include "host/text/attribute_registry.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"
#include "host/text/text_styles.h"

class TextFixture : public HostFixture {
protected:
    // The base set-up comes first, then the document. A derived fixture calls this one before
    // building its stories, since they go into db_.
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Text");
    }

    template <class T>
    InterfacePtr<T> Get(UID uid) const {
        return InterfacePtr<T>(db_, uid);
    }
    // Asks the story's text model for the strand of class cls, so a UID without a model gives an
    // empty pointer. The static_cast holds because the query names T's own kIID.
    template <class T>
    InterfacePtr<T> Strand(UID story, ClassID cls) const {
        InterfacePtr<ITextModel> model(db_, story);
        return InterfacePtr<T>(model ? static_cast<T*>(model->QueryStrand(cls, T::kIID)) : nullptr);
    }
    template <class T>
    static InterfacePtr<T> Utils() {
        return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
    }

    std::u16string Text(UID story) const {
        InterfacePtr<ITextStrand> text = Strand<ITextStrand>(story, kTextStrandBoss);
        return text ? text->ReadText(0, text->GetLength()) : std::u16string();
    }
    // The runs of a strand as "start+length:style{classes}" joined by blanks.
    std::string Runs(UID story, ClassID strand) const {
        // Five units from 2 in the style Strong with a point size override read as
        // 2+5:Strong{pointsize}. Without the strand the loop walks an empty vector and the result
        // is an empty string.
        InterfacePtr<IAttributeStrand> s = Strand<IAttributeStrand>(story, strand);
        std::string out;
        for (const TextRunData& run : s ? s->GetRuns() : std::vector<TextRunData>()) {
            if (!out.empty()) out += ' ';
            out += std::to_string(run.start) + "+" + std::to_string(run.length) + ":" + Name(run.style) + "{";
            for (int32_t i = 0; run.overrides && i < run.overrides->CountBosses(); ++i) {
                // An override class without a table row prints as "?", so it still shows in a
                // compared string.
                const TextAttributeRow* row = FindTextAttributeRow(run.overrides->GetClassN(i));
                out += std::string(i > 0 ? "," : "") + (row != nullptr ? row->name : "?");
            }
            out += "}";
        }
        return out;
    }
    // A UID that is no style gives its number instead of a name.
    std::string Name(UID style) const {
        InterfacePtr<ITextStyle> s(db_, style);
        return s ? s->GetName().GetUTF8String() : std::to_string(style.Get());
    }
    // The point size in effect at an index (0 when none).
    double PointSizeAt(UID story, TextIndex at) const {
        InterfacePtr<IParagraphAccess> access(db_, story);
        int32_t length = 0;
        // The 0 before &length is the limit and leaves the run uncut; the length that comes back
        // is dropped.
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, 0, &length)));
        return size ? size->Get() : 0;
    }
    std::string Check(UID story) const { return TextStories::CheckStory(db_, story); }
    std::string Dump() const { return DumpDocument(db_); }

    // Null until SetUp. The helpers read through it, so a test that closes its document must
    // assign the next one here.
    IDataBase* db_ = nullptr;
};

// Lets gtest print a UID when a comparison fails.
inline std::ostream& operator<<(std::ostream& out, UID uid) { return out << "UID " << uid.Get(); }
