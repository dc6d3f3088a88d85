// Modal message boxes and the open-file dialog. Each runs a frame loop of
// its own, as modal loops do, showing the last frame under it; without a
// user to answer, boxes go to standard error and dialogs take the answers a
// script queued.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <imgui.h>

#include "host_private.h"

namespace fs = std::filesystem;

namespace quon::host {

namespace {

// A modal needs a user to answer it, a renderer to draw with and a live window to draw in. Callers
// must check this first, since ModalLoop does not.
bool CanShowModal()
{
    return Interactive() && g.renderer && g.window.alive;
}

// Runs frames until draw says it is done or the program is asked to end.
void ModalLoop(const std::function<bool()> &draw)
{
    // A counter, so one modal may run inside another. While it is above zero the input code posts
    // no mouse or key messages to the program.
    g.modal_depth++;
    bool done = false;
    // A request to end the program leaves the loop without an answer, so callers must cope with
    // draw never having reported done.
    while (!done && !g.close_requested) {
        EventsPump();
        WindowRender([&] { done = draw(); });
        // Keeps the loop from taking a whole processor while it waits, at a cost of at most about
        // a hundred frames a second.
        SDL_Delay(10);
    }
    g.modal_depth--;
}

bool KeyPressed(SDL_Scancode sc)
{
    // The false turns off key repeat, so a key held down counts once.
    return ImGui::IsKeyPressed(sc, false);
}

// Case-insensitive "*" and "?" match.
bool WildMatch(const char *pattern, const char *name)
{
    if (*pattern == '\0')
        return *name == '\0';
    // The star either matches nothing or takes one character and tries again. For "*.bmp" and
    // "a.BMP", matching nothing fails on "." against "a"; after taking "a" the rest matches
    // without regard to case.
    if (*pattern == '*')
        return WildMatch(pattern + 1, name) || (*name && WildMatch(pattern, name + 1));
    // A "?" needs a character to stand for, so it fails here at the end of the name.
    if (*name == '\0')
        return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return WildMatch(pattern + 1, name + 1);
}

// Tries the patterns of a list separated by semicolons until one matches; a null list accepts
// every name.
bool FilterMatch(const char *patterns, const std::string &name)
{
    std::string list = patterns ? patterns : "*.*";
    size_t start = 0;
    // For "*.a;*.b", seven characters long, the first pass takes 0 to 3 and the second 4 to 7.
    // start then becomes 8 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string p = list.substr(start, end - start);
        // "*.*" means every file, with or without a dot.
        if (p == "*.*" || WildMatch(p.c_str(), name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// The extension comes without its dot: "maps/town" with "txt" becomes "maps/town.txt". A name that
// already has an extension keeps it.
std::string WithDefaultExtension(std::string name, const char *extension)
{
    if (extension == nullptr || extension[0] == '\0' || name.empty())
        return name;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "v1.2/town" still counts as having no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        name += std::string(".") + extension;
    return name;
}

// The file as the directory spells it: names compare without regard to
// case, as the program's files do. Nullopt when there is none.
std::optional<std::string> ExistingFile(const std::string &path)
{
    std::error_code ec;
    // An exact hit is returned as given, and the directory is read only when that fails.
    if (fs::exists(path, ec))
        return path;
    const fs::path p = path;
    // A bare file name has no parent path, and an empty path could not be listed.
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string name = p.filename().string();
    // With an error code passed in, a directory that cannot be opened yields no entries instead of
    // throwing. Only the last part of the path is compared loosely; the directories must be
    // spelled exactly.
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
        const std::string candidate = e.path().filename().string();
        // The sizes are compared first because std::equal takes its length from candidate alone
        // and would otherwise read past the end of a shorter name.
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return (dir / candidate).string();
    }
    return std::nullopt;
}

struct DialogEntry {
    std::string name;
    bool directory;
};

// Lists what the dialog shows: directories whatever the filter, so the user can always walk
// through them, and files that match it. Names starting with a dot are left out.
std::vector<DialogEntry> DirectoryList(const fs::path &dir, const char *patterns)
{
    std::vector<DialogEntry> out;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // A separate code, so trouble with one entry does not touch the iteration's own; such an
        // entry is treated as a file.
        std::error_code ignored;
        const bool directory = e.is_directory(ignored);
        if (directory || FilterMatch(patterns, name))
            out.push_back(DialogEntry{name, directory});
    }
    // Directories come first, then names in byte order, which puts capitals before small letters.
    std::sort(out.begin(), out.end(), [](const DialogEntry &a, const DialogEntry &b) {
        return a.directory != b.directory ? a.directory : a.name < b.name;
    });
    return out;
}

} // namespace

// Returns once the user has dismissed the box, or straight away when the text went to standard
// error.
void MessageBox(Window *, const char *text, const char *caption)
{
    text = text ? text : "";
    caption = caption ? caption : "";
    Trace("box %s: %s", caption, text);
    if (!CanShowModal()) {
        // Before the window exists only the desktop's own box can show it.
        if (Interactive() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0)
            return;
        const size_t n = std::strlen(text);
        // Adds a line end only when the text lacks one, so each message ends its line exactly
        // once.
        std::fprintf(stderr, "%s: %s%s", caption, text, n && text[n - 1] == '\n' ? "" : "\n");
        std::fflush(stderr);
        return;
    }
    const std::string id = std::string(caption) + "##box";
    bool opened = false;
    ModalLoop([&] {
        // OpenPopup has to run inside a frame and only once; calling it every frame would open the
        // box again after it was closed.
        if (!opened) {
            ImGui::OpenPopup(id.c_str());
            opened = true;
        }
        const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
        ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        // Stays true when ImGui no longer shows the popup, so the loop ends instead of waiting for
        // a box nobody can see.
        bool done = true;
        if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted(text);
            ImGui::Spacing();
            done = ImGui::Button("OK", ImVec2(120, 0)) || KeyPressed(SDL_SCANCODE_RETURN) ||
                   KeyPressed(SDL_SCANCODE_KP_ENTER) || KeyPressed(SDL_SCANCODE_ESCAPE) ||
                   KeyPressed(SDL_SCANCODE_SPACE);
            if (done)
                ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return done;
    });
}

// Answers are used in the order queued, one per dialog; nullopt stands for the user pressing
// Cancel.
void DialogAnswerQueue(std::optional<std::string> answer)
{
    g.dialog_answers.push_back(std::move(answer));
}

// A queued answer wins even when a user is present; without one the dialog is shown, or cancelled
// when it cannot be. Nullopt covers cancelling, a scripted file that is missing and the program
// being asked to end.
std::optional<std::string> FileOpenDialog(Window *, const char *title, const FileFilter *filters, int n_filters,
                                          int filter_index, const char *initial_name,
                                          const char *default_extension, bool must_exist)
{
    if (!g.dialog_answers.empty()) {
        std::optional<std::string> answer = std::move(g.dialog_answers.front());
        g.dialog_answers.pop_front();
        if (!answer) {
            Trace("dialog cancel");
            return std::nullopt;
        }
        std::string path = WithDefaultExtension(*answer, default_extension);
        // The path is replaced by the directory's own spelling, so the caller can open it where
        // case matters.
        if (must_exist) {
            std::optional<std::string> found = ExistingFile(path);
            if (!found) {
                std::fprintf(stderr, "%s: %s: file not found\n", title ? title : "Open", path.c_str());
                Trace("dialog cancel (%s not found)", path.c_str());
                return std::nullopt;
            }
            path = *found;
        }
        Trace("dialog %s", path.c_str());
        return path;
    }
    if (!CanShowModal()) {
        Trace("dialog cancel (no answer)");
        return std::nullopt;
    }

    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    // ImGui edits this buffer in place. The copies into it use snprintf, which cuts longer names
    // to 259 characters and a terminator.
    char name[260] = "";
    // A name with a directory that exists opens the dialog there.
    if (initial_name && initial_name[0]) {
        std::string initial = initial_name;
        std::replace(initial.begin(), initial.end(), '\\', '/');
        // Only the last part is looked for in the current directory: "C:\game\maps" opens ./maps
        // if that exists, and otherwise "maps" becomes the suggested file name.
        const size_t slash = initial.find_last_of('/');
        const std::string last = slash == std::string::npos ? initial : initial.substr(slash + 1);
        if (initial[0] == '/' && fs::is_directory(initial, ec))
            dir = initial;
        else if (fs::is_directory(dir / last, ec))
            dir /= last;
        else
            std::snprintf(name, sizeof name, "%s", last.c_str());
    }
    // filter_index counts from 1, so 2 selects filters[1]; 0 and values too large are brought into
    // range. Without filters this is 0, and the uses below check n_filters before reading the
    // array.
    int filter = std::clamp(filter_index - 1, 0, std::max(0, n_filters - 1));
    std::vector<DialogEntry> entries;
    // Set whenever dir or filter changes, so the directory is read then and not every frame.
    bool refresh = true;
    std::string error;
    std::optional<std::string> result;
    const std::string id = std::string(title ? title : "Open") + "##dialog";
    bool opened = false;

    // Handles a typed or double-clicked name and returns whether the dialog is finished. A
    // directory is entered instead, so typing ".." goes up a level.
    auto accept = [&](std::string chosen) -> bool {
        fs::path p = chosen;
        if (p.is_relative())
            p = dir / p;
        std::error_code e;
        if (fs::is_directory(p, e)) {
            dir = fs::weakly_canonical(p, e);
            name[0] = '\0';
            refresh = true;
            return false;
        }
        // Added before the file is looked for, so a user can type "town" to open "town.txt".
        const std::string full = WithDefaultExtension(p.string(), default_extension);
        if (!must_exist) {
            result = full;
            return true;
        }
        result = ExistingFile(full);
        // The dialog stays open and shows this text under the fields, so the name can be
        // corrected.
        if (!result)
            error = "File not found: " + full;
        return result.has_value();
    };

    ModalLoop([&] {
        if (!opened) {
            ImGui::OpenPopup(id.c_str());
            opened = true;
        }
        // Done before the list is drawn, so a change made during one frame shows in the next.
        if (refresh) {
            entries = DirectoryList(dir, n_filters > 0 ? filters[filter].pattern : "*.*");
            refresh = false;
        }
        const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
        ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(520, 360), ImGuiCond_Appearing);
        bool done = true;
        if (!ImGui::BeginPopupModal(id.c_str(), nullptr, 0))
            return done;
        done = false;
        ImGui::TextUnformatted(("Look in: " + dir.string()).c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Up") && dir.has_parent_path()) {
            dir = dir.parent_path();
            refresh = true;
        }
        // Room for three rows of controls (name, file type, buttons) and the error line; as a
        // negative height it makes the list fill what is left above them.
        const float footer = ImGui::GetFrameHeightWithSpacing() * 3 + ImGui::GetTextLineHeightWithSpacing();
        if (ImGui::BeginChild("files", ImVec2(0, -footer), true)) {
            // Stops once a double click has changed dir, because the remaining entries still
            // belong to the old one.
            for (size_t i = 0; i < entries.size() && !refresh; i++) {
                const DialogEntry &e = entries[i];
                const std::string label = (e.directory ? "[" + e.name + "]" : e.name) + "##" + std::to_string(i);
                const bool selected = !e.directory && e.name == name;
                // With this flag a double click reports both clicks: the first puts the file's
                // name in the field, the second accepts it.
                if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                    if (e.directory) {
                        if (ImGui::IsMouseDoubleClicked(0)) {
                            dir /= e.name;
                            refresh = true;
                        }
                    } else {
                        std::snprintf(name, sizeof name, "%s", e.name.c_str());
                        if (ImGui::IsMouseDoubleClicked(0))
                            done = accept(name);
                    }
                }
            }
        }
        // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
        ImGui::EndChild();
        // Applies to the next control, so the name field has the focus when the dialog opens.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        const bool entered =
            ImGui::InputText("File name", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue);
        if (n_filters > 0 && ImGui::BeginCombo("Files of type", filters[filter].label)) {
            for (int i = 0; i < n_filters; i++)
                if (ImGui::Selectable(filters[i].label, i == filter)) {
                    filter = i;
                    refresh = true;
                }
            ImGui::EndCombo();
        }
        ImGui::TextUnformatted(error.c_str());
        // With the name field empty, Open and Enter do nothing.
        if ((ImGui::Button("Open", ImVec2(100, 0)) || entered) && name[0])
            done = accept(name);
        ImGui::SameLine();
        // Comes after the accepting code, so Cancel wins if both happen in one frame.
        if (ImGui::Button("Cancel", ImVec2(100, 0)) || KeyPressed(SDL_SCANCODE_ESCAPE)) {
            result.reset();
            done = true;
        }
        if (done)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return done;
    });
    // When the program was asked to end, result is still empty and this is traced and returned as
    // a cancel.
    Trace("dialog %s", result ? result->c_str() : "cancel");
    return result;
}

} // namespace quon::host
