/*
 * Holds an application's identity and keeps the derived texts in step with the fields they are
 * built from. Name and vendor feed the bundle identifier; name and version feed the title. A
 * version given as text is first turned into a code, and the stored texts are then made from that
 * code, so both setters end in the same form.
 */
#include "framework/ApplicationDescriptor.h"

#include "core/StringTokenizer.h"

namespace Pyrane
{

ApplicationDescriptor::ApplicationDescriptor(bool scheme) : versionScheme(scheme)
{
}

bool ApplicationDescriptor::equals(const ApplicationDescriptor& other) const
{
    return getPluginCode() == other.getPluginCode() && getName().equals(other.getName());
}

String ApplicationDescriptor::getModelName() const
{
    // Evaluated on each call, so without a model name of its own the result follows later name
    // changes.
    return modelName.isNullOrEmpty() ? name : modelName;
}

void ApplicationDescriptor::setName(const String& text)
{
    name = text;
    rebuildBundleIdentifier();
    rebuildTitle();
}

void ApplicationDescriptor::setVendor(const String& text)
{
    vendor = text;
    rebuildBundleIdentifier();
}

void ApplicationDescriptor::setVersion(const String& text)
{
    int code = 0;
    int part = 0;
    int64_t start = 0;
    for (;;)
    {
        const int64_t dot = text.indexOf(static_cast<uint32_t>('.'), start);
        const int value = (dot < 0 ? text.substring(start) : text.substring(start, dot)).toInt();
        // "2.5.1" gives 20000 + 500 + 1 = 20501 under the first scheme and 2000 + 500 + 10 = 2510
        // under the second.
        if (versionScheme)
            code += part == 0 ? value * 10000 : part == 1 ? value * 100 : value;
        else if (part < 4)
            code += value * (part == 0 ? 1000 : part == 1 ? 100 : part == 2 ? 10 : 1);
        ++part;
        if (dot < 0)
            break;
        start = dot + 1;
    }
    // The text is rebuilt from the code, not kept as typed: under the second scheme "1.12" becomes
    // 1000 + 1200 = 2200 and reads back as "2.2.0".
    setVersionCode(code);
}

void ApplicationDescriptor::setVersionCode(int code)
{
    versionCode = code;
    const auto text = [](int value) { return String(static_cast<int32_t>(value), "%d"); };
    if (versionScheme)
    {
        version = text(code / 10000) + "." + text(code % 10000 / 100) + "." + text(code % 100);
        fullVersion = version + ".0";
    }
    else
    {
        version = text(code / 1000) + "." + text(code % 1000 / 100) + "." + text(code % 100 / 10);
        fullVersion = version + "." + text(code % 10);
    }
    rebuildTitle();
}

void ApplicationDescriptor::rebuildBundleIdentifier()
{
    bundleIdentifier = (String("com.") + vendor + "." + name).replace(String(" "), String("")).toLowerCase();
}

void ApplicationDescriptor::rebuildTitle()
{
    title = name + " v" + version + " " + architecture;
}

File AudioApplicationDescriptor::getBanksFolder() const
{
    if (banksFolder.existsAsDirectory())
        return banksFolder;
    // Made for each call: a process may hold descriptors of several applications.
    return File(String("${documents}/") + getVendor() + "/" + getName() + "/Banks");
}

} // namespace Pyrane
