// vhost: the headless host program. Starts a host, loads plug-ins from folders or module
// files, prints what loaded and what each registered, ends start-up (start-up services and
// scheduled commands) and quits.
//
// `vhost --dump DOCUMENT [PLUGINS...]` loads the plug-ins, opens the document and prints its
// outline (host/layout/document_dump.h) and nothing else on standard output; problems go to
// standard error, with exit status 1: a damaged document with the check that found it, the
// object and the record (DocumentDamage).
//
// `vhost --id NUMBER [PLUGINS...]` (0x233 or 563) prints every name the host gives NUMBER
// (host/core/host_ids.def), the block of the stand-in's numbers it lies in, and where it is
// implemented once the plug-ins named are loaded: the classes that carry it as an interface
// with their implementation, the class or implementation of that number with the library or
// plug-in that registers it, the classes that provide it as a service. Exit status 1 when
// nothing knows the number.
//
// `vhost --script FILE.json [DOCUMENT] [PLUGINS...]` loads the plug-ins, opens the document (the
// first argument that is neither a folder nor a *.so module) or, when no such file exists, makes
// a new one that a "save" request saves there (without DOCUMENT: a new document with no file),
// and runs the request file (host/script/script_runner.h): one line "[i] ok VALUE" or
// "[i] error 0xCODE TEXT" per request on standard output, stopping at the first failure (exit
// status 1). A request file that is not such JSON runs nothing: its byte offset and the reason
// go to standard error, exit status 2.
//
// `--font-catalogue FILE` before any form makes the host read its font catalogue from FILE
// (host/resources/font_catalogue.h); a bad line stops host start with the line and the reason on
// standard error and exit status 1.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/host_ids.h"
#include "host/layout/document_dump.h"
#include "host/resources/font_catalogue.h"
#include "host/script/script_runner.h"

namespace {

const char* StateText(PluginState state) {
    switch (state) {
        case PluginState::kLoaded: return "loaded";
        case PluginState::kRefused: return "refused to load";
        case PluginState::kFailed: return "failed";
        case PluginState::kUnloaded: return "unloaded";
    }
    return "?";
}

void PrintRegistrations(const ObjectModel& model, const PluginRecord& rec) {
    for (ImplementationID id : model.ImplementationsOf(rec.id)) {
        const ImplementationRecord* r = model.FindImplementation(id);
        std::printf("  implementation 0x%X %s%s\n", id.Get(), r->name, r->readWrite ? " (persistent)" : "");
    }
    for (ClassID cls : model.ClassesOf(rec.id)) {
        const ClassDefinition* def = model.FindClass(cls);
        std::printf("  class 0x%X %s", cls.Get(), def->name.c_str());
        if (def->parent) std::printf(" : 0x%X", def->parent.Get());
        std::printf("\n");
        for (const InterfaceEntry& e : def->interfaces)
            std::printf("    interface 0x%X -> implementation 0x%X\n", e.iid.Get(), e.impl.Get());
    }
    for (const AddInDefinition& add : model.AddInsOf(rec.id)) {
        const ClassDefinition* target = model.FindClass(add.target);
        std::printf("  add-in to class 0x%X %s\n", add.target.Get(), target ? target->name.c_str() : "(unknown)");
        for (const InterfaceEntry& e : add.interfaces)
            std::printf("    interface 0x%X -> implementation 0x%X\n", e.iid.Get(), e.impl.Get());
    }
}

constexpr char kUsage[] =
    "usage: vhost PLUGIN-FOLDER-OR-MODULE...\n"
    "       vhost --dump DOCUMENT [PLUGINS...]\n"
    "       vhost --id NUMBER [PLUGINS...]\n"
    "       vhost --script FILE.json [DOCUMENT] [PLUGINS...]\n"
    "       vhost --font-catalogue FILE (then any form above)\n"
    "\n"
    "Starts a headless host, loads every *.so of each folder (in name order) or each module\n"
    "named, prints what each plug-in registered, ends start-up, quits and reports any object of\n"
    "a plug-in that outlived its unload.\n"
    "\n"
    "--dump prints the outline of a saved document, one object per line, after loading the\n"
    "plug-ins named (folders or modules), whose classes it then shows by name.\n"
    "\n"
    "--id prints every name the host gives a number (0x233 or 563), the block of the\n"
    "stand-in's numbers it lies in, and where it is implemented: the classes that carry it as\n"
    "an interface, the class, implementation or service of that number, and who registers them,\n"
    "with the plug-ins named loaded.\n"
    "\n"
    "--script runs the script requests of a JSON file against the document (opened, or made\n"
    "when the file does not exist; a new one without DOCUMENT) and prints one line per request;\n"
    "it stops at the first request that fails.\n"
    "\n"
    "--font-catalogue reads the host's fonts from FILE instead of the bundled catalogue.\n"
    "\n"
    "Exit status: 0 when every plug-in loaded and was released (or the document was dumped,\n"
    "or the number is known, or every script request succeeded), 1 when one failed or leaked\n"
    "(or the document could not be opened, or nothing knows the number, or the host could not\n"
    "start, or a script request failed), 2 for a usage error or a request file that is not one.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::vector<const PluginRecord*> LoadAll(Host& host, const std::vector<std::string>& paths) {
    std::vector<const PluginRecord*> loaded;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (const PluginRecord* rec : host.Plugins().LoadFolder(p)) loaded.push_back(rec);
        } else {
            loaded.push_back(&host.Plugins().LoadModule(p));
        }
    }
    return loaded;
}

// Loads the plug-ins and names each that failed on stderr; false when any failed.
bool LoadAndReport(Host& host, const std::vector<std::string>& plugins) {
    bool allLoaded = true;
    for (const PluginRecord* rec : LoadAll(host, plugins)) {
        if (rec->state != PluginState::kFailed) continue;
        std::fprintf(stderr, "vhost: plug-in %s failed: %s\n", rec->name.c_str(), rec->error.c_str());
        allLoaded = false;
    }
    return allLoaded;
}

// A host that did not start (a bad font catalogue) is reported and quit.
bool Started(Host& host) {
    for (const std::string& p : host.StartProblems()) std::fprintf(stderr, "vhost: %s\n", p.c_str());
    if (host.StartProblems().empty()) return true;
    host.Quit();
    return false;
}

int Dump(const std::string& document, const std::vector<std::string>& plugins) {
    int status = 0;
    Host host;
    if (!Started(host)) return 1;
    if (!LoadAndReport(host, plugins)) status = 1;
    host.Start();
    ErrorCode error = kSuccess;
    DataBase* db = host.GetSession().OpenDocument(document, &error);
    if (db == nullptr) {
        std::fprintf(stderr, "vhost: %s cannot be opened: %s (0x%X)\n", document.c_str(),
                     ErrorUtils::PMGetErrorString(error).GetUTF8String().c_str(), error.Get());
        if (const DocumentDamage& damage = host.GetSession().LastOpenDamage(); damage.Found())
            std::fprintf(stderr, "vhost: damage found by %s\n", DescribeDamage(damage).c_str());
        status = 1;
    } else {
        const std::string outline = DumpDocument(db);
        std::fwrite(outline.data(), 1, outline.size(), stdout);
        // The outline is out; a document that will not close goes with the session at quit.
        (void)host.GetSession().CloseDocument(db);
    }
    for (const std::string& p : host.Quit()) {
        std::fprintf(stderr, "vhost: %s\n", p.c_str());
        status = 1;
    }
    return status;
}

// The file name of the library or module that holds an address.
std::string LibraryOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
    return std::filesystem::path(info.dli_fname).filename().string();
}

// Who registered what a plug-in ID owns: the host, or a plug-in by name.
std::string Registrar(const Host& host, std::optional<PluginID> owner) {
    if (!owner) return "nobody";
    if (*owner == kHostPluginID) return "the host";
    const PluginRecord* rec = host.Plugins().Find(*owner);
    return rec != nullptr ? "plug-in " + rec->name : "plug-in ?";
}

std::string Implementation(Host& host, ImplementationID id) {
    const ObjectModel& model = host.Model();
    const ImplementationRecord* r = model.FindImplementation(id);
    char text[64];
    std::snprintf(text, sizeof text, "implementation 0x%X", id.Get());
    if (r == nullptr) return std::string(text) + " (not registered)";
    return std::string(text) + " " + r->name + " in " + LibraryOf(reinterpret_cast<const void*>(r->create)) + ", by " +
           Registrar(host, model.OwnerOfImplementation(id));
}

// A number written as 0x233 or 563.
bool ParseNumber(const char* text, uint32_t* number) {
    const bool hex = std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0;
    const char* digits = hex ? text + 2 : text;
    if (*digits == '\0' || *digits == '-' || *digits == '+') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return false;
    *number = static_cast<uint32_t>(value);
    return true;
}

int Id(uint32_t number, const std::vector<std::string>& plugins) {
    Host host;
    if (!Started(host)) return 1;
    int status = 0;
    if (!LoadAndReport(host, plugins)) status = 1;
    bool known = false;
    std::printf("0x%X (%u)\n", number, number);
    for (const HostIdRow& row : HostIdTable()) {
        if (row.number != number) continue;
        known = true;
        std::printf("  %.*s %.*s", static_cast<int>(HostIdKindName(row.kind).size()), HostIdKindName(row.kind).data(),
                    static_cast<int>(row.name.size()), row.name.data());
        if (!row.role.empty()) std::printf(" (the number of %.*s in another role)", static_cast<int>(row.role.size()), row.role.data());
        std::printf("\n");
    }
    for (const HostIdRange& block : HostIdRanges())
        if (number >= block.first && number <= block.last)
            std::printf("  in the block 0x%X-0x%X of %.*s\n", block.first, block.last, static_cast<int>(block.owner.size()),
                        block.owner.data());

    ObjectModel& model = host.Model();
    for (ClassID cls : model.AllClasses()) {
        const ClassDefinition* def = model.FindClass(cls);
        for (const InterfaceEntry& e : def->interfaces) {
            if (e.iid.Get() != number) continue;
            known = true;
            std::printf("  interface of class 0x%X %s: %s\n", cls.Get(), def->name.c_str(), Implementation(host, e.impl).c_str());
        }
    }
    // The host is registered first, as one more plug-in.
    std::vector<PluginID> owners{kHostPluginID};
    for (const PluginRecord& rec : host.Plugins().Plugins())
        if (std::find(owners.begin(), owners.end(), rec.id) == owners.end()) owners.push_back(rec.id);
    for (PluginID owner : owners) {
        for (const AddInDefinition& add : model.AddInsOf(owner)) {
            for (const InterfaceEntry& e : add.interfaces) {
                if (e.iid.Get() != number) continue;
                known = true;
                const ClassDefinition* target = model.FindClass(add.target);
                std::printf("  interface added to class 0x%X %s by %s: %s\n", add.target.Get(),
                            target != nullptr ? target->name.c_str() : "(unknown)", Registrar(host, owner).c_str(),
                            Implementation(host, e.impl).c_str());
            }
        }
    }
    if (const ClassDefinition* def = model.FindClass(ClassID(number))) {
        known = true;
        std::printf("  class %s registered by %s", def->name.c_str(), Registrar(host, model.OwnerOfClass(ClassID(number))).c_str());
        if (def->parent) std::printf(", derived from 0x%X", def->parent.Get());
        // The libraries its own implementations come from.
        std::vector<std::string> libraries;
        for (const InterfaceEntry& e : def->interfaces) {
            const ImplementationRecord* r = model.FindImplementation(e.impl);
            const std::string library = r != nullptr ? LibraryOf(reinterpret_cast<const void*>(r->create)) : "?";
            if (std::find(libraries.begin(), libraries.end(), library) == libraries.end()) libraries.push_back(library);
        }
        for (std::size_t i = 0; i < libraries.size(); ++i)
            std::printf("%s%s", i == 0 ? ", implemented in " : ", ", libraries[i].c_str());
        std::printf("\n");
    }
    if (model.IsImplementationRegistered(ImplementationID(number))) {
        known = true;
        std::printf("  %s\n", Implementation(host, ImplementationID(number)).c_str());
    }
    for (ClassID provider : host.Services().ProviderClasses(ServiceID(number))) {
        known = true;
        const ClassDefinition* def = model.FindClass(provider);
        std::printf("  service provided by class 0x%X %s\n", provider.Get(), def != nullptr ? def->name.c_str() : "?");
    }
    if (!known) {
        std::printf("  no name and no registration\n");
        status = 1;
    }
    for (const std::string& p : host.Quit()) {
        std::fprintf(stderr, "vhost: %s\n", p.c_str());
        status = 1;
    }
    return status;
}

int Script(const std::string& requestFile, const std::vector<std::string>& args) {
    std::ifstream in(requestFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vhost: %s cannot be read\n", requestFile.c_str());
        return 2;
    }
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ScriptRunner runner;
    ScriptInputError inputError;
    if (!runner.Parse(json, &inputError)) {
        std::fprintf(stderr, "vhost: %s: input error at byte %zu: %s\n", requestFile.c_str(), inputError.offset,
                     inputError.reason.c_str());
        return 2;
    }
    std::optional<std::string> document;
    std::vector<std::string> plugins;
    for (const std::string& arg : args) {
        std::error_code ec;
        const bool module = std::filesystem::path(arg).extension() == ".so" || std::filesystem::is_directory(arg, ec);
        if (!module && !document) document = arg;
        else plugins.push_back(arg);
    }

    int status = 0;
    Host host;
    if (!Started(host)) return 1;
    if (!LoadAndReport(host, plugins)) status = 1;
    host.Start();
    Session& session = host.GetSession();
    DataBase* db = nullptr;
    bool hasFile = false;
    std::error_code ec;
    if (document && std::filesystem::exists(*document, ec)) {
        ErrorCode error = kSuccess;
        db = session.OpenDocument(*document, &error);
        if (db == nullptr) {
            std::fprintf(stderr, "vhost: %s cannot be opened: %s (0x%X)\n", document->c_str(),
                         ErrorUtils::PMGetErrorString(error).GetUTF8String().c_str(), error.Get());
            if (const DocumentDamage& damage = session.LastOpenDamage(); damage.Found())
                std::fprintf(stderr, "vhost: damage found by %s\n", DescribeDamage(damage).c_str());
            (void)host.Quit();
            return 1;
        }
        hasFile = true;
    } else {
        db = session.NewDocument(document ? PMString(std::string_view(std::filesystem::path(*document).stem().string()))
                                          : PMString("Untitled"));
    }
    const ScriptRunOutcome outcome = runner.Run(db, [&](IDataBase* doc) {
        if (hasFile || !document) return session.SaveDocument(doc);
        const ErrorCode saved = session.SaveDocumentAs(doc, *document);
        hasFile = saved == kSuccess;
        return saved;
    });
    for (const std::string& line : outcome.lines) std::printf("%s\n", line.c_str());
    if (outcome.status != 0) status = outcome.status;
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    if (db != nullptr) (void)session.CloseDocument(db);
    for (const std::string& p : host.Quit()) {
        std::fprintf(stderr, "vhost: %s\n", p.c_str());
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Asked for, the usage is the answer; without arguments it reports a usage error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    int first = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--font-catalogue") == 0) {
        if (argc < 3) return Usage();
        SetFontCatalogueFile(argv[2]);
        first = 3;
    }
    if (argc <= first) return Usage();
    if (std::strcmp(argv[first], "--dump") == 0) {
        if (argc < first + 2) return Usage();
        return Dump(argv[first + 1], std::vector<std::string>(argv + first + 2, argv + argc));
    }
    if (std::strcmp(argv[first], "--id") == 0) {
        uint32_t number = 0;
        if (argc < first + 2 || !ParseNumber(argv[first + 1], &number)) return Usage();
        return Id(number, std::vector<std::string>(argv + first + 2, argv + argc));
    }
    if (std::strcmp(argv[first], "--script") == 0) {
        if (argc < first + 2) return Usage();
        return Script(argv[first + 1], std::vector<std::string>(argv + first + 2, argv + argc));
    }
    std::vector<std::string> paths(argv + first, argv + argc);

    int status = 0;
    {
        Host host;
        if (!Started(host)) return 1;
        std::printf("vhost: host started\n");
        const std::vector<const PluginRecord*> loaded = LoadAll(host, paths);
        if (loaded.empty()) std::printf("vhost: no plug-ins found\n");
        for (const PluginRecord* rec : loaded) {
            std::printf("plug-in %s 0x%X version %s: %s\n", rec->name.c_str(), rec->id.Get(),
                        rec->version.empty() ? "-" : rec->version.c_str(), StateText(rec->state));
            if (rec->state == PluginState::kFailed) {
                std::printf("  error: %s\n", rec->error.c_str());
                status = 1;
            }
            if (rec->state == PluginState::kLoaded) PrintRegistrations(host.Model(), *rec);
        }

        host.Start();
        const std::vector<std::string> problems = host.Quit();
        std::printf("vhost: quit:");
        for (const std::string& line : host.Plugins().Journal())
            if (line.rfind("unload ", 0) == 0 || line.rfind("close ", 0) == 0) std::printf(" %s;", line.c_str());
        std::printf("\n");
        for (const std::string& p : problems) {
            std::printf("vhost: %s\n", p.c_str());
            status = 1;
        }
        if (problems.empty()) std::printf("vhost: every plug-in object was released\n");
    }
    return status;
}
