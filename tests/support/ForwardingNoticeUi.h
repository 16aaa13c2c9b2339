#pragma once

#include "controller/notify/NoticeUi.h"

#include <functional>
#include <utility>

// A NoticeUi for tests: hands each job details request to the function it was made with, and is installed
// for its lifetime.
class ForwardingNoticeUi final : public NoticeUi
{
public:
    using Show = std::function<void(std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items)>;

    explicit ForwardingNoticeUi(Show show)
        : m_show(std::move(show))
    {
        NoticeUi::install(this);
    }
    ~ForwardingNoticeUi() override
    {
        if (NoticeUi::installed() == this)
            NoticeUi::install(nullptr);
    }

    void showJobGroupInfoDialog(std::optional<DbJobGroupInfo> group, QList<DbTransferredItem> items) override
    {
        m_show(std::move(group), std::move(items));
    }

private:
    Show m_show;
};
