#include "related.h"

#include "catalogue.h"
#include "experiences.h"

namespace samplerelated {

std::vector<int> relatedIds(int id)
{
    if (id == 101)
        return {104, 101, 102, 201, 302};
    // A franchise title relates to the other franchise titles of its kind, then to the catalogue's.
    if (const SampleTitle *title = experienceTitle(id)) {
        std::vector<int> ids;
        for (const std::vector<SampleTitle> *titles : {&experienceTitles(), &catalogueTitles()}) {
            for (const SampleTitle &other : *titles) {
                if (other.id != id && other.postType == title->postType && ids.size() < 4)
                    ids.push_back(other.id);
            }
        }
        return ids;
    }
    const SampleTitle *title = catalogueTitle(id);
    if (!title)
        return {};
    // Up to four others of the same kind, nearest ids first.
    std::vector<int> ids;
    for (const SampleTitle &other : catalogueTitles()) {
        if (other.id != id && other.postType == title->postType && ids.size() < 4)
            ids.push_back(other.id);
    }
    return ids;
}

void install(TestServer &server, std::function<TestResponse(const SampleJson &)> json,
             std::function<SampleJson(const SampleTitle &)> record)
{
    // Exact paths, one per title: they win over any broader route under /api/posts/.
    for (const std::vector<SampleTitle> *titles : {&catalogueTitles(), &experienceTitles()}) {
        for (const SampleTitle &title : *titles) {
            const int id = title.id;
            server.on("GET", QStringLiteral("/api/posts/%1/related").arg(id), [id, json, record](const TestRequest &) {
                SampleJson list = SampleJson::array();
                for (int related : relatedIds(id)) {
                    const SampleTitle *other = catalogueTitle(related);
                    if (!other)
                        other = experienceTitle(related);
                    if (other)
                        list.push_back(record(*other));
                }
                return json({{"data", list}});
            });
        }
    }
}

} // namespace samplerelated
