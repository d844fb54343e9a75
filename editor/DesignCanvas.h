#pragma once

// The fixed canvas that the editor, its pages and its footers are laid out on, in design
// coordinates; everything is scaled from it by the editor's width over its width.
namespace DesignCanvas
{
constexpr int width = 1600;
constexpr int height = 900;
} // namespace DesignCanvas
