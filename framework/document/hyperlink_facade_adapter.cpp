// The hyperlink facade adapter (one class template over the host's three layouts), the
// service-provider lookup and ResolveItemRef.
#include "framework/document/hyperlink_facade_adapter.h"

#include "host/compose/text_frames.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/layout/page_item_data.h"

namespace {

// What acquire and release need of the adapter, whatever its layout.
class FacadeHolder {
public:
    // Virtual because ResetHyperlinkFacadeAdapter deletes the adapter through this base;
    // IHyperlinkFacade has a protected, non-virtual destructor and cannot serve for that.
    virtual ~FacadeHolder() = default;
    // The adapter has two bases, which are unrelated types, so only the derived class, where both
    // are known, can turn one pointer into the other.
    virtual Facade::IHyperlinkFacade* Operations() = 0;
    virtual int32_t Layout() const = 0;
    // Counts acquires, whether or not a host facade was found, so it says nothing about operations
    // reaching the host.
    int32_t users = 0;
    virtual void Acquire() = 0;
    virtual void Release() = 0;
};

// The host methods are found by name in each layout's declaration; the declarations put them
// at their host positions.
template <class HostLayout>
class HyperlinkFacadeAdapter final : public Facade::IHyperlinkFacade, public FacadeHolder {
public:
    explicit HyperlinkFacadeAdapter(int32_t layout) : layout_(layout) {}

    Facade::IHyperlinkFacade* Operations() override { return this; }
    int32_t Layout() const override { return layout_; }

    // The first acquire gets its reference from the query; while a facade is held, a further
    // acquire adds one of its own.
    void Acquire() override {
        if (facade_ != nullptr) {
            facade_->AddRef();
        } else {
            // A facade of another layout (the host chose it before this adapter existed) is
            // treated as none: calling it through this layout would reach the wrong methods.
            IPMUnknown* queried = UtilsBoss::QueryUtils(kIID_IHYPERLINKFACADE);
            facade_ = dynamic_cast<HostLayout*>(queried);
            // The query already handed over a reference, so a facade of the wrong layout has to
            // give it back here; a null result skips this.
            if (facade_ == nullptr && queried != nullptr) queried->Release();
        }
        ++users;
    }
    void Release() override {
        // A surplus release is ignored, which keeps the count from going below 0.
        if (users <= 0) return;
        if (facade_ != nullptr) facade_->Release();
        // With two users, the first release leaves the pointer for the other (2 to 1); the second
        // clears it (1 to 0), so the next Acquire queries again and operations called in between
        // answer 1.
        if (--users == 0) facade_ = nullptr;
    }

    // This and the methods below share one pattern: the call goes through HostLayout, so the
    // compiler picks the virtual position from that layout's declaration. Op3, for example, lands
    // on position 17 with the 21.0 type and on 18 with the 21.1 type.
    int32_t Op0(UIDRef a1, UIDRef a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int16_t a7, int32_t a8,
                int32_t a9, int32_t a10, int32_t a11, void* a12) override {
        return facade_ != nullptr ? facade_->Op0(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12) : 1;
    }
    int32_t Op1(UIDRef a1, int64_t a2, int64_t a3) override {
        return facade_ != nullptr ? facade_->Op1(a1, a2, a3) : 1;
    }
    // The host answers 0 on success, so the 1 given without a facade reads as a failure to the
    // caller.
    int32_t UpdateSources(UIDList sources) override {
        return facade_ != nullptr ? facade_->UpdateSources(sources) : 1;
    }
    int32_t Op3(UIDList a1) override { return facade_ != nullptr ? facade_->Op3(a1) : 1; }
    int32_t Op4(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6, int16_t a7) override {
        return facade_ != nullptr ? facade_->Op4(a1, a2, a3, a4, a5, a6, a7) : 1;
    }
    int32_t Op5(UIDList a1, int16_t a2) override { return facade_ != nullptr ? facade_->Op5(a1, a2) : 1; }
    int32_t Op6(UIDList a1) override { return facade_ != nullptr ? facade_->Op6(a1) : 1; }
    int32_t Op7(UIDRef a1, int64_t a2, int64_t a3, void* a4, void* a5, int32_t a6) override {
        return facade_ != nullptr ? facade_->Op7(a1, a2, a3, a4, a5, a6) : 1;
    }
    int32_t Op8(UIDRef a1, int64_t a2, int64_t a3, int16_t a4) override {
        return facade_ != nullptr ? facade_->Op8(a1, a2, a3, a4) : 1;
    }
    int32_t Op9(UIDRef a1, int64_t a2, int64_t a3, int16_t a4, void* a5, int32_t a6, PMRect a7,
                int32_t a8) override {
        return facade_ != nullptr ? facade_->Op9(a1, a2, a3, a4, a5, a6, a7, a8) : 1;
    }
    int32_t Op10(UIDRef a1, int64_t a2, int64_t a3, void* a4, int32_t a5, PMRect a6, int32_t a7) override {
        return facade_ != nullptr ? facade_->Op10(a1, a2, a3, a4, a5, a6, a7) : 1;
    }
    int32_t SetPageDestination(UIDRef hyperlink, int64_t a2, UIDRef page, int16_t a4, double viewValue, int16_t a6,
                               int32_t viewSetting, int16_t a8, PMRect a9) override {
        return facade_ != nullptr
                   ? facade_->SetPageDestination(hyperlink, a2, page, a4, viewValue, a6, viewSetting, a8, a9)
                   : 1;
    }
    int32_t Op12(UIDRef a1, int64_t a2, int64_t a3, void* a4, int16_t a5, int16_t a6, int32_t a7) override {
        return facade_ != nullptr ? facade_->Op12(a1, a2, a3, a4, a5, a6, a7) : 1;
    }
    int32_t Op13(UIDRef a1, int64_t a2, UIDRef a3, int16_t a4, int32_t a5, int16_t a6, void* a7) override {
        return facade_ != nullptr ? facade_->Op13(a1, a2, a3, a4, a5, a6, a7) : 1;
    }
    int32_t Op14(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) override {
        return facade_ != nullptr ? facade_->Op14(a1, a2, a3, a4, a5) : 1;
    }
    int32_t Op15(UIDRef a1, int64_t a2, int64_t a3, int32_t a4, void* a5, void* a6, int16_t a7) override {
        return facade_ != nullptr ? facade_->Op15(a1, a2, a3, a4, a5, a6, a7) : 1;
    }

private:
    HostLayout* facade_ = nullptr;  // one reference per user while users hold it
    // The layout chosen at construction, reported even when Acquire found no matching facade.
    int32_t layout_;
};

// Typed as the base without a layout, since the template argument is chosen only at run time.
// There is no lock, hence the main thread rule.
FacadeHolder* gAdapter = nullptr;

int32_t MinorVersion() {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> application(session != nullptr ? session->QueryApplication() : nullptr);
    // Without a session or an application the answer is 2, which MakeAdapter maps to the 21.2
    // layout.
    return application ? application->GetMinorVersionNumber() : 2;
}

// The number passed must match the template argument beside it: the type decides how calls are
// made, the number is only what Layout reports.
FacadeHolder* MakeAdapter() {
    switch (MinorVersion()) {
        case 0:
            return new HyperlinkFacadeAdapter<Facade::IHyperlinkFacade_21_0>(0);
        case 1:
            return new HyperlinkFacadeAdapter<Facade::IHyperlinkFacade_21_1>(1);
        default:
            return new HyperlinkFacadeAdapter<Facade::IHyperlinkFacade_21_2>(2);
    }
}

}  // namespace

// The pointer stays valid after the last release, but not after ResetHyperlinkFacadeAdapter
// deletes the adapter, so it should not be kept beyond a use.
Facade::IHyperlinkFacade* Facade::GetHyperlinkFacade() {
    return gAdapter != nullptr ? gAdapter->Operations() : nullptr;
}

void* AcquireHyperlinkFacade(void* token) {
    // The version is asked only when no adapter exists; later acquires keep the layout chosen
    // then.
    if (gAdapter == nullptr) gAdapter = MakeAdapter();
    gAdapter->Acquire();
    return token;
}

void ReleaseHyperlinkFacade(void*) {
    if (gAdapter != nullptr) gAdapter->Release();
}

int32_t HyperlinkFacadeUserCount() { return gAdapter != nullptr ? gAdapter->users : 0; }

int32_t HyperlinkFacadeLayout() { return gAdapter != nullptr ? gAdapter->Layout() : -1; }

// Refused while users are counted, because they may still call the adapter and the deletion would
// not release the host references it holds. Without an adapter it succeeds and changes nothing.
bool ResetHyperlinkFacadeAdapter() {
    if (gAdapter != nullptr && gAdapter->users > 0) return false;
    delete gAdapter;
    gAdapter = nullptr;
    return true;
}

IPMUnknown* QueryServiceProvider(ServiceID service, ClassID provider, PMIID iid) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry) return nullptr;
    InterfacePtr<IK2ServiceProvider> found(registry->QueryServiceProviderByClassID(service, provider));
    // The caller owns the reference returned here; it is separate from the one on the provider,
    // which ends with this scope.
    return found ? found->QueryInterface(iid) : nullptr;
}

// The reference is written only in the last step, so each early return leaves it as the caller
// passed it.
void ResolveItemRef(UIDRef& ref) {
    InterfacePtr<IFrameData> frame(ref, IFrameData::kIID);
    if (!frame) return;
    // The cast is unchecked and rests on the interface id passed to the query.
    InterfacePtr<ITextFrameUtils> utils(static_cast<ITextFrameUtils*>(UtilsBoss::QueryUtils(ITextFrameUtils::kIID)));
    // A frame that holds no text has no text frame to ask; it stays as it is.
    InterfacePtr<ITextFrameColumn> text(utils ? utils->QueryTextFrameOfFrame(frame) : nullptr);
    if (!text) return;
    // Only the UID changes, the database stays. A caller must therefore test the UID, not the
    // database, to notice a frame without a story.
    ref = UIDRef(ref.GetDataBase(), text->GetTextModelUID());
}
