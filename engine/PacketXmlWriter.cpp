// The packet's XML form, written piece by piece: pugixml renders (and escapes) the field list
// and each batch of records; the envelope around them is fixed text.
#include <pugixml.hpp>

#include <charconv>
#include <cstring>

#include "engine/PacketFormat.h"
#include "engine/PacketImpl.h"

namespace kodrun {

namespace pf = packet_format;

namespace {

// Bounds the document tree held in memory by a batch, whatever the packet's size: 2500 records go
// out as 1024, 1024 and 452.
constexpr std::size_t kRecordsPerBatch = 1024;

// Passes pugixml's output on to the sink in whatever pieces it arrives. It keeps a reference, so
// the sink must outlive it.
class SinkWriter : public pugi::xml_writer {
  public:
    explicit SinkWriter(const ByteSink& sink) : sink_(sink) {}
    void write(const void* data, std::size_t size) override {
        sink_(std::string_view(static_cast<const char*>(data), size));
    }

  private:
    const ByteSink& sink_;
};

// Without a precision, to_chars gives the shortest text that reads back as the same double, 0.1 as
// "0.1". That is always far shorter than the buffer, so the error code needs no test.
std::string FloatText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Prints the top nodes one by one, as printing the document itself would add a declaration to each
// batch. `depth` indents them to fit the hand-written envelope.
void Print(const pugi::xml_document& doc, SinkWriter& writer, unsigned depth) {
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        n.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8, depth);
}

}  // namespace

void EncodeXmlPacket(const Packet::Impl& packet, const ByteSink& sink,
                     const std::vector<std::uint32_t>* order) {
    // Field names become attribute names in the records, where nothing can be escaped. Checking
    // them first raises the error before the sink has received anything.
    for (const FieldDef& f : packet.fields) {
        if (!IsValidFieldName(f.name))
            throw PacketError("Field name '" + f.name + "' cannot be written in XML form");
    }
    SinkWriter writer(sink);
    sink(pf::kXmlDeclaration);
    sink("\n<");
    sink(pf::kXmlRoot);
    sink(std::string(" ") + pf::kXmlVersionAttr + "=\"" + std::to_string(pf::kVersion) + "\" " +
         pf::kXmlOptionsAttr + "=\"" + std::to_string(packet.options) + "\">\n");

    pugi::xml_document doc;
    pugi::xml_node fields = doc.append_child(pf::kXmlFields);
    for (const FieldDef& f : packet.fields) {
        pugi::xml_node e = fields.append_child(pf::kXmlField);
        e.append_attribute(pf::kXmlFieldNameAttr).set_value(f.name.c_str());
        e.append_attribute(pf::kXmlFieldKindAttr).set_value(FieldKindName(f.kind));
        if (f.kind == FieldKind::String)
            e.append_attribute(pf::kXmlFieldSizeAttr).set_value(std::to_string(f.size).c_str());
    }
    Print(doc, writer, 1);

    sink(std::string("  <") + pf::kXmlRecords + ">\n");
    std::string value;
    for (std::size_t p = 0; p < packet.recordCount;) {
        // Frees the nodes already printed: the field list on the first pass, the previous batch
        // afterwards.
        doc.reset();
        const std::size_t end = std::min(packet.recordCount, p + kRecordsPerBatch);
        for (; p < end; ++p) {
            // `order` maps output position to stored record, so it needs an entry for every
            // record; null keeps the stored order.
            const std::size_t r = order ? (*order)[p] : p;
            pugi::xml_node rec = doc.append_child(pf::kXmlRecord);
            for (std::size_t f = 0; f < packet.fields.size(); ++f) {
                const PacketColumn& col = packet.columns[f];
                // A null value is written by leaving its attribute out.
                if (col.isNull(r))
                    continue;
                switch (col.kind) {
                    case FieldKind::Float:
                        value = FloatText(col.floatAt(r));
                        break;
                    case FieldKind::Date:
                        value = FormatDate(col.dateAt(r));
                        break;
                    case FieldKind::String:
                    case FieldKind::Memo: {
                        const std::string_view t = col.textAt(r);
                        // set_value below takes a C string, which would end at the first NUL and
                        // lose the rest of the text.
                        if (std::memchr(t.data(), '\0', t.size()))
                            throw PacketError("Field '" + packet.fields[f].name +
                                              "' holds a NUL character, which the XML form "
                                              "cannot carry");
                        value.assign(t);
                        break;
                    }
                }
                rec.append_attribute(packet.fields[f].name.c_str()).set_value(value.c_str());
            }
        }
        Print(doc, writer, 2);
    }
    sink(std::string("  </") + pf::kXmlRecords + ">\n</" + pf::kXmlRoot + ">\n");
}

}  // namespace kodrun
