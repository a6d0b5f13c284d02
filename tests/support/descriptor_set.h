// Reading data descriptors in a sandbox, for the tests and the fuzz targets alike (no test
// framework): descriptor text in every encoding and line-end form, the core plug-in's string
// lists registered as the plug-in registers them, and a set folder with a session log.
#pragma once

#include <string>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/log/message_log.h"
#include "host/core/module_resources.h"
#include "host/core/plugin.h"
#include "host/win/win_sandbox.h"

enum class DDFileEncoding { kWindows1252, kUtf8, kUtf8Bom, kUtf16LeBom, kUtf16BeBom };
enum class DDLineEnd { kCR, kLF, kCRLF };

const char* Name(DDFileEncoding e);
const char* Name(DDLineEnd e);

inline constexpr DDFileEncoding kDDFileEncodings[] = {DDFileEncoding::kWindows1252, DDFileEncoding::kUtf8,
                                                      DDFileEncoding::kUtf8Bom, DDFileEncoding::kUtf16LeBom,
                                                      DDFileEncoding::kUtf16BeBom};
inline constexpr DDLineEnd kDDLineEnds[] = {DDLineEnd::kCR, DDLineEnd::kLF, DDLineEnd::kCRLF};

// The file bytes of text whose lines are separated by '\n'.
std::string EncodeDDText(std::u16string_view text, DDFileEncoding encoding, DDLineEnd lineEnd);

// The core plug-in's string lists registered under this program's module, with the resource
// source and the log's lists set as the plug-in sets them when it loads: for a program that
// reads descriptors without loading the plug-in. Undone when it goes.
class CoreStringLists {
public:
    CoreStringLists(PluginID id, const char* name);
    ~CoreStringLists();
    CoreStringLists(const CoreStringLists&) = delete;
    CoreStringLists& operator=(const CoreStringLists&) = delete;

private:
    ModuleHandle module_ = nullptr;
    PluginResources resources_;
};

// A sandbox drive S: with the data-descriptor set folder S:\set, and a session log once
// StartLog is called. The log goes before the sandbox.
class DescriptorSet {
public:
    DescriptorSet();
    ~DescriptorSet();
    DescriptorSet(const DescriptorSet&) = delete;
    DescriptorSet& operator=(const DescriptorSet&) = delete;

    const WinSandbox& Sandbox() const { return sandbox_; }
    const ZuFile& Folder() const { return folder_; }
    // Whether the set folder's path was taken (kMacNoError).
    MacStatus FolderStatus() const { return folderStatus_; }

    // Makes the log (its entries go to the callback, when given) and begins its session; the
    // log, or null when memory ran out. A second call gives the same log.
    ZuMessageLog* StartLog(ZuLogEntryCallback callback);
    ZuMessageLog* Log() const { return log_; }
    // Disposes the log at once (StartLog makes a new one).
    void DisposeLog();

    // Writes a file of the set folder.
    void Write(const std::string& name, std::string_view bytes) const;
    // Writes text as a descriptor file (EncodeDDText).
    void WriteDD(const std::string& name, std::u16string_view text,
                 DDFileEncoding encoding = DDFileEncoding::kWindows1252, DDLineEnd lineEnd = DDLineEnd::kCR) const;
    void Remove(const std::string& name) const;

    // Reads descriptor name of the set into dd (freeing what dd held), logging to the log.
    bool Read(DataDescriptor*& dd, const char16_t* name, const char16_t* map = u"", bool keyUpdate = false) const;

private:
    WinSandbox sandbox_;
    ZuFile folder_;
    MacStatus folderStatus_ = kMacNoError;
    ZuMessageLog* log_ = nullptr;
};
