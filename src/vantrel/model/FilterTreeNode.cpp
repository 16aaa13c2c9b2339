/*
 * Holds the built-in filter categories and the operations on a tree of check marks. The built-in
 * tree is made once and copied with deepCopy. Check marks are set on the nodes first, and
 * applyTriState then derives each parent's marks from its children. toggle does both steps itself,
 * while checkEnabledExcludeRules, restoreUserPatterns and removeChild leave the second to their
 * caller.
 */
#include "model/FilterTreeNode.h"

#include <deque>
#include <initializer_list>

namespace {

// One row of the built-in table. The list does not own its patterns; the table is static, so the
// arrays behind it last.
struct FilterTreeCategory
{
    const char *name;
    bool checked;
    std::initializer_list<const char *> patterns;
};

FilterTreeNodes buildDefaultFilters()
{
    // clang-format off
    static const FilterTreeCategory categories[] = {
        { "Music", false, { "*.aac", "*.aif", "*.aifc", "*.aiff", "*.ape", "*.au", "*.cdda", "*.dff", "*.dsf", "*.eaac", "*.flac", "*.kar", "*.l16", "*.m3u", "*.m4a", "*.m4b", "*.m4p", "*.mid", "*.midi", "*.mp1", "*.mp2", "*.mp3", "*.mpc", "*.mpga", "*.ogg", "*.pcm", "*.pls", "*.ra", "*.ram", "*.snd", "*.tta", "*.wav", "*.wma" } },
        { "Video", false, { "*.3g2", "*.3gp", "*.aaf", "*.amr", "*.ani", "*.asf", "*.asx", "*.avi", "*.dat", "*.dif", "*.divx", "*.dv", "*.dvr-ms", "*.f4v", "*.flv", "*.ifo", "*.m1v", "*.m2t", "*.m2ts", "*.m2v", "*.m4u", "*.m4v", "*.mkv", "*.mov", "*.movie", "*.mp4", "*.mpe", "*.mpeg", "*.mpeg1", "*.mpeg2", "*.mpeg4", "*.mpg", "*.mts", "*.mxf", "*.mxu", "*.ogm", "*.ogv", "*.qt", "*.qtx", "*.rec", "*.rm", "*.rmvb", "*.swf", "*.tp", "*.trp", "*.ts", "*.vob", "*.webm", "*.wmv", "*.wmv9", "*.wmx", "*.xvid" } },
        { "Image", false, { "*.3fr", "*.ari", "*.arw", "*.bay", "*.bmp", "*.cap", "*.cgm", "*.cr2", "*.crw", "*.dcr", "*.dcs", "*.dng", "*.drf", "*.elp", "*.erf", "*.fff", "*.gif", "*.ico", "*.ief", "*.iiq", "*.ilbm", "*.jp2", "*.jpe", "*.jpeg", "*.jpg", "*.k25", "*.kdc", "*.lbm", "*.mac", "*.mef", "*.mng", "*.mos", "*.mrw", "*.nef", "*.nrw", "*.obm", "*.orf", "*.pbm", "*.pct", "*.pcx", "*.pef", "*.pgm", "*.pic", "*.pict", "*.png", "*.pnm", "*.pnt", "*.pntg", "*.ppm", "*.psd", "*.ptx", "*.pxn", "*.qti", "*.qtif", "*.r3d", "*.raf", "*.ras", "*.raw", "*.rgb", "*.rw2", "*.sr2", "*.srf", "*.srw", "*.svg", "*.tga", "*.tif", "*.tiff", "*.ufo", "*.wbmp", "*.x3f", "*.xpm", "*.xwd" } },
        { "Document", false, { "*.doc", "*.docx", "*.epub", "*.htm", "*.html", "*.key", "*.mobi", "*.numbers", "*.ods", "*.odt", "*.pages", "*.pdf", "*.pps", "*.ppsx", "*.ppt", "*.pptx", "*.prc", "*.txt", "*.xls", "*.xlsx" } },
        { "Google Docs", true, { "*.gdoc", "*.gdraw", "*.gjam", "*.gform", "*.gscript", "*.gsheet", "*.gslides", "*.gtable" } },
        { "Box Docs", true, { "*.boxnote", "*.webdoc" } },
    };
    // clang-format on
    FilterTreeNodes roots;
    for (const FilterTreeCategory &category : categories) {
        FilterTreeNodes patterns;
        // Each pattern starts with its category's mark, so parent and children agree without a
        // tri-state pass.
        for (const char *pattern : category.patterns)
            patterns.push_back(std::make_unique<FilterTreeNode>(QString::fromLatin1(pattern), category.checked, false));
        roots.push_back(std::make_unique<FilterTreeNode>(QString::fromLatin1(category.name), category.checked, false,
                                                         std::move(patterns)));
    }
    return roots;
}

} // namespace

FilterTreeNode::FilterTreeNode(QString nodeName, bool checked, bool removable, FilterTreeNodes childNodes)
    : name(std::move(nodeName))
    , isChecked(checked)
    , isRemovable(removable)
    , children(std::move(childNodes))
{
}

// The constructor takes no isIndeterminate, so the copy of a partly checked node needs
// applyTriState to show it again.
std::unique_ptr<FilterTreeNode> FilterTreeNode::deepCopy() const
{
    FilterTreeNodes copies;
    copies.reserve(children.size());
    for (const auto &child : children)
        copies.push_back(child->deepCopy());
    return std::make_unique<FilterTreeNode>(name, isChecked, isRemovable, std::move(copies));
}

namespace filtertree {

// The const covers the vector, not the nodes behind its pointers: a walk() that sets marks on
// these roots would change the defaults for every later copy.
const FilterTreeNodes &defaultFilters()
{
    static const FilterTreeNodes roots = buildDefaultFilters();
    return roots;
}

// The queue holds plain pointers, and a node's children are queued after its visit. A visitor may
// therefore change marks, but must not free the node it is given or one still waiting.
void walk(const FilterTreeNodes &roots, const std::function<void(FilterTreeNode &)> &visit)
{
    std::deque<FilterTreeNode *> queue;
    for (const auto &root : roots)
        queue.push_back(root.get());
    while (!queue.empty()) {
        FilterTreeNode *node = queue.front();
        queue.pop_front();
        visit(*node);
        for (const auto &child : node->children)
            queue.push_back(child.get());
    }
}

void applyTriState(FilterTreeNode &node)
{
    // Without this, zero checked of zero children would count as all, and an empty category would
    // become checked.
    if (node.children.empty())
        return;
    std::size_t checked = 0;
    for (const auto &child : node.children)
        checked += child->isChecked ? 1 : 0;
    // With three children, one checked gives unchecked and indeterminate, three give checked, none
    // clears both marks. Only the children's isChecked counts, not their isIndeterminate.
    node.isChecked = checked == node.children.size();
    node.isIndeterminate = checked > 0 && checked < node.children.size();
}

void updateIndeterminateState(const FilterTreeNodes &roots)
{
    // Breadth first visits a parent before its children; with two levels a category's marks follow from
    // its patterns alone, so the order cannot leave a stale mark.
    walk(roots, applyTriState);
}

// An indeterminate category has isChecked false, so a click on it checks all its children. For a
// pattern, the final pass over roots is what brings its category's marks up to date.
void toggle(const FilterTreeNodes &roots, FilterTreeNode &node)
{
    node.isChecked = !node.isChecked;
    for (const auto &child : node.children)
        child->isChecked = node.isChecked;
    updateIndeterminateState(roots);
}

bool removeChild(FilterTreeNode &parent, const FilterTreeNode *node)
{
    for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
        if (it->get() == node) {
            // This destroys the node, so the caller's pointer is dead once true is returned. The
            // parent's marks are not recomputed here.
            parent.children.erase(it);
            return true;
        }
    }
    return false;
}

QStringList getEnabledFilterRules(const FilterTreeNodes &roots)
{
    QStringList names;
    std::deque<const FilterTreeNode *> queue;
    for (const auto &root : roots) {
        for (const auto &child : root->children)
            queue.push_back(child.get());
    }
    // Same breadth-first order as walk(), the roots left out.
    while (!queue.empty()) {
        const FilterTreeNode *node = queue.front();
        queue.pop_front();
        // A category's own mark is not consulted, so a partly checked one still yields its checked
        // patterns.
        if (node->isChecked && node->children.empty())
            names.append(node->name);
        for (const auto &child : node->children)
            queue.push_back(child.get());
    }
    return names;
}

void checkEnabledExcludeRules(const FilterTreeNodes &roots, const QStringList &checkedNames)
{
    // Clearing first makes the list the whole truth; without it the built-in checked categories
    // would stay on.
    walk(roots, [](FilterTreeNode &node) { node.isChecked = false; });
    for (const QString &name : checkedNames) {
        // Every match is marked, so one name can check a built-in pattern and a user pattern
        // alike. Names that match nothing are passed over.
        walk(roots, [&name](FilterTreeNode &node) {
            if (node.name == name)
                node.isChecked = true;
        });
    }
}

// Blank or repeated patterns are not filtered out here, unlike in FilterTree::addUserPattern.
void restoreUserPatterns(FilterTreeNode &others, const QStringList &userPatterns)
{
    for (const QString &pattern : userPatterns)
        others.children.push_back(std::make_unique<FilterTreeNode>(pattern, false, true));
}

} // namespace filtertree
