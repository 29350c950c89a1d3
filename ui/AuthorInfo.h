#pragma once
// The author's details, shown in the about box and recorded in the ABOUTc section of the
// settings file. Plain ASCII, so the same bytes serve the CP1251 data layer and the UI.

namespace kodrun {

// The author's name line: the settings file's Author and (c) entries both hold it.
inline constexpr char kAuthorName[] = "Kodrun team";
// The about box's copyright line.
inline constexpr char kAuthorCopyright[] = "(c) 2003-2026 Kodrun team";
inline constexpr char kAuthorEmail[] = "team@kodrun.example.org";
inline constexpr char kAuthorWebSite[] = "kodrun.example.org";  // without scheme

}  // namespace kodrun
