// Scene files of every kind: 3D Studio goes to its own importer; glTF 2.0
// and OBJ, once checked here, to the Open Asset Import Library with only
// its glTF 2.0 and OBJ readers left in it. That library throws and this
// file is the boundary: nothing it throws goes further, and every failure
// is the import's failure.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <vexa/fmt_scene.h>
#include <vexa/fw.h>
#include <vexa/host.h>

#include "fmt/import3ds.h"
#include "fmt/scene_check.h"
#include "fmt/scene_convert.h"

namespace vx::fmt {
namespace {

// The library's readers that may see a file of ours.
constexpr const char *kReaders[] = {"glTF2 Importer", "Wavefront Object Importer"};

// Fixed steps after loading: polygons become triangles; points and lines
// are dropped; vertices the file repeats become one (OBJ repeats every
// corner); faces without normals get their own, so that smoothing groups
// can be made; the result is checked by the library before we check it.
constexpr unsigned kSteps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_JoinIdenticalVertices |
                            aiProcess_GenNormals | aiProcess_ValidateDataStructure;

constexpr size_t kHeadSize = 4096;

// The host path of the file's name, as the engine's own files find it.
std::string HostPath(const char *name)
{
    char path[4096];
    if (!VxHostPathMap(name, path, sizeof path))
        return name;
    return path;
}

bool ReadAll(const std::string &path, std::vector<std::uint8_t> &bytes, size_t limit)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::uint8_t block[65536];
    size_t got;
    while (bytes.size() < limit && (got = std::fread(block, 1, std::min(sizeof block, limit - bytes.size()), f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The file the checks read is the file the library reads: its bytes are
// given from memory under its name; files beside it (buffers, material
// libraries, images) come from the disk.
class CheckedFiles : public Assimp::IOSystem {
public:
    CheckedFiles(std::string name, const std::vector<std::uint8_t> &bytes) : name_(std::move(name)), bytes_(bytes) {}

    bool Exists(const char *file) const override { return name_ == file || disk_.Exists(file); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *file, const char *mode) override
    {
        if (name_ == file)
            return new Assimp::MemoryIOStream(bytes_.data(), bytes_.size(), false);
        return disk_.Open(file, mode);
    }
    void Close(Assimp::IOStream *stream) override { delete stream; }

private:
    std::string name_;
    const std::vector<std::uint8_t> &bytes_;
    Assimp::DefaultIOSystem disk_;
};

// The library drops faces whose indices are out of range and says so only
// in a warning: its warnings are kept while it reads, and that one refuses
// the file.
class Warnings : public Assimp::LogStream {
public:
    void write(const char *message) override { text += message; }
    std::string text;
};

class KeptWarnings {
public:
    KeptWarnings()
    {
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::NORMAL, 0);
        stream_ = new Warnings;
        Assimp::DefaultLogger::get()->attachStream(stream_, Assimp::Logger::Warn | Assimp::Logger::Err);
    }
    ~KeptWarnings() { Assimp::DefaultLogger::kill(); } // it deletes the stream
    bool DroppedFaces() const
    {
        return stream_->text.find("out-of-range") != std::string::npos ||
               stream_->text.find("out of range") != std::string::npos;
    }

private:
    Warnings *stream_;
};

// Only the two readers stay; the others are taken out and deleted, so no
// file reaches them whatever it holds.
void KeepOurReaders(Assimp::Importer &importer)
{
    std::vector<Assimp::BaseImporter *> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
        const aiImporterDesc *d = importer.GetImporterInfo(i);
        bool ours = false;
        for (const char *name : kReaders)
            ours = ours || (d && std::strcmp(d->mName, name) == 0);
        if (!ours)
            others.push_back(importer.GetImporter(i));
    }
    for (Assimp::BaseImporter *other : others) {
        importer.UnregisterLoader(other);
        delete other;
    }
}

vx_fmt_results *Import(const char *name, vx_scene_kind kind, vx_uint16 options, const vx_3ds_settings &settings)
{
    ImportScene report{};
    report.file_name = name;
    report.settings = &settings;
    const std::string path = HostPath(name);
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(path, bytes, SIZE_MAX)) {
        VxFailure("Could not open file '%s' for reading", name);
        return nullptr;
    }
    std::string why;
    if (kind == VX_SCENE_GLTF || kind == VX_SCENE_GLB)
        why = GltfRefusal(bytes, kind == VX_SCENE_GLB);
    else
        why = ObjRefusal(bytes);
    const aiScene *scene = nullptr;
    Assimp::Importer importer;
    if (why.empty()) {
        KeepOurReaders(importer);
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        importer.SetIOHandler(new CheckedFiles(path, bytes));
        const KeptWarnings warnings;
        scene = importer.ReadFile(path, kSteps);
        if (scene == nullptr)
            why = importer.GetErrorString();
        else if (warnings.DroppedFaces())
            why = "a vertex index is out of range";
        else
            why = SceneRefusal(*scene);
    }
    if (!why.empty()) {
        VxFailure("Could not import file '%s': %s", name, why.c_str());
        SceneReport(report, "File '%s' is corrupt\n", name);
        return nullptr;
    }
    vx_fmt_results *results = SceneConvert(*scene, name, options, settings);
    if (results == nullptr)
        VxFailure("Could not import file '%s': out of memory", name);
    return results;
}

} // namespace

unsigned SceneImportSteps()
{
    return kSteps;
}

} // namespace vx::fmt

extern "C" vx_scene_kind VxSceneKind(const char *name)
{
    if (name == nullptr)
        return VX_SCENE_NONE;
    try {
        // A file that cannot be read is still known by its name: a .3ds file
        // goes to its importer, which says what is wrong with it.
        std::vector<std::uint8_t> head;
        if (!vx::fmt::ReadAll(vx::fmt::HostPath(name), head, vx::fmt::kHeadSize))
            head.clear();
        return vx::fmt::SceneKindOf(name, head);
    } catch (...) {
        return VX_SCENE_NONE;
    }
}

extern "C" vx_fmt_results *VxSceneImport(const char *name, vx_uint16 options, const vx_3ds_settings *settings)
{
    using namespace vx::fmt;
    const vx_scene_kind kind = VxSceneKind(name);
    if (kind == VX_SCENE_3DS)
        return Vx3dsImport(name, options, settings);
    if (kind == VX_SCENE_NONE) {
        if (std::FILE *f = name ? std::fopen(HostPath(name).c_str(), "rb") : nullptr) {
            std::fclose(f);
        } else {
            VxFailure("Could not open file '%s' for reading", name ? name : "");
            return nullptr;
        }
        VxFailure("File '%s' is not a 3D Studio, glTF or OBJ scene", name ? name : "");
        return nullptr;
    }
    try {
        return Import(name, kind, options, settings ? *settings : kDefaultSettings);
    } catch (const std::exception &e) {
        VxFailure("Could not import file '%s': %s", name, e.what());
    } catch (...) {
        VxFailure("Could not import file '%s'", name);
    }
    return nullptr;
}
