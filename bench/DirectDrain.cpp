/*
 * Searches the target through the system library and turns the items found into a sorted set of
 * names. Collect drains the search into a list of property bags, runs AddNamesOf on each and
 * releases them; Run does the same and then swaps the result into names_. The object owns one
 * framework and two iconv descriptors from construction to destruction. Collect uses those
 * descriptors without taking the mutex, so one thread at a time may drain an object. Any failure
 * to set up, search or convert ends the program.
 */
#include "bench/DirectDrain.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cache/NamingRules.h"
#include "zu/core/CzuBStr.h"

namespace benchfloor {
namespace {

namespace property = horlo::property;

// As many codes as the cache holds, the benchmark's among them.
const std::set<uint32_t> kDeviceCodes = {0x7005, 0x70AD, 0x71E9, 0x755A, 0x7588, 0x759C,
                                         0x7652, 0x7814, 0x7905, 0x79F0, 0x7A55, 0x7C97};
const std::set<uint32_t> kSystemCodes = {0x7053, 0x7220, 0x7438, 0x7696, 0x76E4, 0x775F, 0x7E43};

[[noreturn]] void Fail(const char* what)
{
    std::perror(what);
    std::exit(1);  // NOLINT(concurrency-mt-unsafe): a failed run ends, flushing output
}

// Both sizes are in bytes. The output is first stretched to outBytes and then cut by what iconv
// left unused, so outBytes must cover the worst case: too small a buffer makes iconv fail, which
// ends the program.
void Convert(iconv_t descriptor, const char* in, std::size_t inBytes, std::string& out,
             std::size_t outBytes)
{
    out.resize(outBytes);
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(descriptor, &inPtr, &inBytes, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        Fail("iconv");
    }
    out.resize(out.size() - outLeft);
}

bool Has(IksSysPropertyBag* bag, uint32_t id)
{
    return bag->HasProperty(id) == zusys::kOk;
}

// A property that is absent reads as 0, so an item without the eligibility property is skipped
// like one that carries 0.
int32_t Int32OrZero(IksSysPropertyBag* bag, uint32_t id)
{
    int32_t value = 0;
    if (Has(bag, id)) {
        bag->GetInt32(id, &value);
    }
    return value;
}

uint32_t UInt32OrZero(IksSysPropertyBag* bag, uint32_t id)
{
    uint32_t value = 0;
    if (Has(bag, id)) {
        bag->GetUInt32(id, &value);
    }
    return value;
}

std::string Bracketed(const std::string& host)
{
    if (host.find(':') == std::string::npos || host.front() == '[' || host.back() == ']') {
        return host;
    }
    return "[" + host + "]";
}

}  // namespace

DirectDrain::DirectDrain(std::string target)
    : target_(std::move(target)),
      toWide_(iconv_open("WCHAR_T", "UTF-8")),
      toUtf8_(iconv_open("UTF-8", "WCHAR_T")),
      deviceCodes_(kDeviceCodes),
      systemCodes_(kSystemCodes)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (toWide_ == reinterpret_cast<iconv_t>(-1) || toUtf8_ == reinterpret_cast<iconv_t>(-1)) {
        Fail("iconv_open");
    }
    if (zusysInstantiateFramework2(1, 1, &framework_) != zusys::kOk) {
        Fail("framework");
    }
}

// The constructor ends the program unless all three handles were opened, so none needs a check
// here.
DirectDrain::~DirectDrain()
{
    framework_->Release();
    iconv_close(toUtf8_);
    iconv_close(toWide_);
}

std::wstring DirectDrain::WideTarget()
{
    std::string bytes;
    // A UTF-8 byte yields at most one wide character, so one wchar_t per input byte is enough: the
    // 24 bytes of kBenchTarget need 24 of them.
    Convert(toWide_, target_.data(), target_.size(), bytes, target_.size() * sizeof(wchar_t));
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                        bytes.size() / sizeof(wchar_t));
}

std::string DirectDrain::Text(IksSysPropertyBag* bag, uint32_t id)
{
    CzuBStr text = nullptr;
    std::string result;
    if (bag->GetText(id, &text) == zusys::kOk && BStrLength(text) != 0) {
        const std::size_t units = BStrLength(text);
        // A wide character takes at most four bytes in UTF-8, so six per unit leaves room to
        // spare.
        Convert(toUtf8_, reinterpret_cast<const char*>(text), units * sizeof(wchar_t), result,
                units * 6);
    }
    BStrFree(text);
    return result;
}

std::string DirectDrain::OrEmpty(IksSysPropertyBag* bag, uint32_t id)
{
    return Has(bag, id) ? Text(bag, id) : std::string();
}

// The chassis decides first: a PXI system is refused even on a platform that is otherwise listed.
// A platform not named here can still pass by its product code, as ZU-RTOS x86 does with 0x7053.
bool DirectDrain::IsListedSystem(IksSysPropertyBag* bag)
{
    const std::string platform = OrEmpty(bag, property::kPlatform);
    const std::string chassis = OrEmpty(bag, property::kChassis);
    if (chassis == "PXI") {
        return false;
    }
    if (platform == "ZU-Linux x64" || platform == "Linux-ARMv7-A") {
        return true;
    }
    return systemCodes_.count(UInt32OrZero(bag, property::kProductCode)) != 0;
}

// The device and system rules are independent, so one item can add two names: its own and a system
// URL. The set drops names that several items share.
void DirectDrain::AddNamesOf(IksSysPropertyBag* bag, std::set<std::string>& found)
{
    if (Int32OrZero(bag, property::kEligible) != 1) {
        return;
    }
    if (deviceCodes_.count(UInt32OrZero(bag, property::kProductCode)) != 0) {
        std::string own = OrEmpty(bag, property::kOwnName);
        if (!own.empty()) {
            found.insert(std::move(own));
        }
    }
    if (!IsListedSystem(bag)) {
        return;
    }
    if (OrEmpty(bag, property::kLabelBase) == "zusyscfg" &&
        OrEmpty(bag, property::kKind) == "system") {
        found.insert("horlo://localhost/system");
        return;
    }
    const int32_t labels = Int32OrZero(bag, property::kLabelCount);
    // Labels sit at consecutive ids from kLabelBase. With the labels zusyscfg and network the
    // count is 2 and the match comes at i = 1; the first match ends the search, so a system adds
    // one URL at most.
    for (int32_t i = 0; i < labels; ++i) {
        if (OrEmpty(bag, property::kLabelBase + static_cast<uint32_t>(i)) == "network") {
            found.insert("horlo://" + Bracketed(OrEmpty(bag, property::kHost)) + "/system");
            return;
        }
    }
}

std::set<std::string> DirectDrain::Collect()
{
    const std::wstring wide = WideTarget();
    IksSysEnumItem* items = nullptr;
    if (framework_->FindHardware(wide.c_str(), &items) != zusys::kOk) {
        Fail("search");
    }
    std::vector<IksSysPropertyBag*> bags;
    for (;;) {
        IUnknown* item = nullptr;
        uint32_t fetched = 0;
        if (items->Next(1, &item, &fetched) != zusys::kOk) {
            break;
        }
        void* bag = nullptr;
        // QueryInterface returns a reference of its own, so the bag outlives the release of its
        // item below. Items without a property bag are passed over.
        if (item->QueryInterface(&IID_IksSysPropertyBag, &bag) >= 0 && bag != nullptr) {
            bags.push_back(static_cast<IksSysPropertyBag*>(bag));
        }
        item->Release();
    }
    items->Release();
    std::set<std::string> found;
    for (IksSysPropertyBag* bag : bags) {
        AddNamesOf(bag, found);
    }
    for (IksSysPropertyBag* bag : bags) {
        bag->Release();
    }
    return found;
}

std::size_t DirectDrain::Run()
{
    std::set<std::string> found = Collect();
    // The search runs before the lock is taken, so the lock covers just the swap and the count.
    // The old names end up in found, which is destroyed after the lock, declared later, has been
    // released.
    const std::lock_guard<std::mutex> lock(mutex_);
    names_.swap(found);
    return names_.size();
}

}  // namespace benchfloor
