#pragma once

#include <QtGlobal>

#include <deque>
#include <memory>

// A stream of bytes, each at its position from the stream's first byte, kept in pages of PageBytes:
// it takes a page when a byte no longer fits in the last, and lets the oldest pages go once the
// bytes kept start past them. The pages are never moved or copied, so the memory it takes is what
// it holds, rounded up to pages at both ends. A reader walks it from a position, a page at a time.
class PagedBytes
{
public:
    static constexpr int PageShift = 12;
    static constexpr qint64 PageBytes = qint64(1) << PageShift;

    // The position the next byte appended takes.
    qint64 end() const { return end_; }

    void append(quint8 byte)
    {
        if ((end_ & (PageBytes - 1)) == 0)
            pages_.push_back(std::make_unique_for_overwrite<quint8[]>(std::size_t(PageBytes)));
        pages_.back()[std::size_t(end_++ & (PageBytes - 1))] = byte;
    }

    // The last byte appended, to be changed in place.
    quint8 &last() { return pages_.back()[std::size_t((end_ - 1) & (PageBytes - 1))]; }

    // The bytes before position `from` are no longer needed: the pages that hold only those go.
    void dropBefore(qint64 from)
    {
        while (!pages_.empty() && (firstPage_ + 1) << PageShift <= from) {
            pages_.pop_front();
            ++firstPage_;
        }
    }

    // The memory of the pages held, in bytes.
    std::size_t bytes() const { return pages_.size() * std::size_t(PageBytes); }

    // Reads the stream from a position kept (at or after the first page's start, before end()).
    class Reader
    {
    public:
        Reader(const PagedBytes &bytes, qint64 from) : bytes_(bytes), at_(from) { }

        quint8 next()
        {
            if (next_ == pageEnd_) {
                const quint8 *page = bytes_.pages_[std::size_t((at_ >> PageShift) - bytes_.firstPage_)].get();
                next_ = page + (at_ & (PageBytes - 1));
                pageEnd_ = page + PageBytes;
            }
            ++at_;
            return *next_++;
        }

    private:
        const PagedBytes &bytes_;
        qint64 at_;
        const quint8 *next_ = nullptr, *pageEnd_ = nullptr;
    };

private:
    std::deque<std::unique_ptr<quint8[]>> pages_;
    qint64 firstPage_ = 0; // the page number (position / PageBytes) of pages_.front()
    qint64 end_ = 0;
};
