#pragma once

#include "core/notice.h"

namespace lendora::shell {

// Where services and windows send their pop-up notices. The desk's notice service (cMsg) shows them
// as notice windows with sounds; tests use a NoticeRecorder and look at what would have been shown.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;

    virtual void show(const Notice& notice) = 0;

protected:
    NoticeSink() = default;
    NoticeSink(const NoticeSink&) = default;
    NoticeSink& operator=(const NoticeSink&) = default;
};

} // namespace lendora::shell
