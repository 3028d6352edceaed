/*
 * Opens one libavformat input with a decoder for its video stream and turns packets into pictures,
 * one for each ReadPicture call. Open has to succeed first; it begins with Close, so the same
 * object can reconnect. Blocking libavformat calls poll one interrupt callback, which watches the
 * owner's stop flag and a monotonic deadline that is set anew for opening, for probing and after
 * each picture. Fail turns a timeout or an FFmpeg error into the text the owner can log.
 */
#include "libs/mevik/video/CaptureSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <cstdio>

#include "libs/mevik/video/FfmpegCaptureApi.h"


bool EnsureAvDevicesRegistered() {
    QuietFfmpegLog();
    return GetFfmpegCaptureApi() != nullptr;
}

CCaptureSource::CCaptureSource(const std::atomic<bool>* stop)
    : m_pStop(stop), m_pPacket(av_packet_alloc()) {}

CCaptureSource::~CCaptureSource() {
    Close();
    av_packet_free(&m_pPacket);
}

// FFmpeg calls this from inside every blocking call it makes on the capture thread.
int CCaptureSource::InterruptCallback(void* opaque) {
    auto* self = static_cast<CCaptureSource*>(opaque);
    // The stop flag is tested before the deadline, so a stop seen here is not recorded as a
    // timeout.
    if (self->m_pStop != nullptr && self->m_pStop->load()) return 1;
    if (self->m_llDeadlineUs != 0 && av_gettime_relative() > self->m_llDeadlineUs) {
        // The error FFmpeg returns for an interrupted call does not tell a timeout from a stop, so
        // Fail reads this flag instead.
        self->m_bTimedOut = true;
        return 1;
    }
    return 0;
}

void CCaptureSource::SetDeadline(uint32_t ms) {
    // Cleared with each new deadline, or a timeout of an earlier phase would be blamed for a later
    // error.
    m_bTimedOut = false;
    m_llDeadlineUs = ms == 0 ? 0 : av_gettime_relative() + static_cast<int64_t>(ms) * 1000;
}

void CCaptureSource::Fail(const char* timedOut, uint32_t limitMs, int averror) {
    // A timeout wins over the error code, which would only say that the call was interrupted: "no
    // answer within" with 2500 ms gives "no answer within 2.5 s".
    if (m_bTimedOut) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s %.1f s", timedOut, limitMs / 1000.0);
        m_strFailure = text;
        return;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, text, sizeof(text)) < 0)
        std::snprintf(text, sizeof(text), "error %d", averror);
    m_strFailure = text;
    // The server's own status where FFmpeg's text does not carry it already.
    const std::string& status = m_log.Status();
    // Only the first word of the status is looked for: with "503 Service Unavailable" a text that
    // already holds "503" gets no addition.
    if (!status.empty() && m_strFailure.find(status.substr(0, status.find(' '))) == std::string::npos)
        m_strFailure += " (server said " + status + ")";
}

void CCaptureSource::Close() {
    CFfmpegLogScope scope(&m_log);
    avcodec_free_context(&m_pCodec);
    // A camera that went silent must not hold up its own teardown (RTSP sends TEARDOWN).
    if (m_llDeadlineUs != 0) m_llDeadlineUs = av_gettime_relative() + 500000;
    // This also nulls m_pFormat, so a second Close, or the destructor after a failed Open, finds
    // nothing to free.
    if (m_pFormat != nullptr) FfmpegCapture().avformat_close_input(&m_pFormat);
    m_nStream = -1;
    m_llDeadlineUs = 0;
}

bool CCaptureSource::Open(const tag_CAPTURE_SOURCE_SPEC& spec, bool quiet) {
    Close();
    if (!EnsureAvDevicesRegistered()) {
        m_strFailure = "FFmpeg's capture libraries are not available";
        return false;
    }
    if (m_pPacket == nullptr) return false;
    CFfmpegLogScope scope(&m_log);
    // The secrets must be set before the first call that could log the URL, and the old status
    // cleared before Fail could append it to a new error.
    m_log.SetSecrets(spec.secrets);
    m_log.NewAttempt();
    m_strFailure.clear();
    m_dwPictureMs = spec.dwPictureMs;
    const AVInputFormat* fmt = nullptr;
    if (!spec.strFormat.empty()) {
        fmt = FfmpegCapture().av_find_input_format(spec.strFormat.c_str());
        if (fmt == nullptr && !quiet) {
            std::fprintf(stderr, "Mevik: capture input %s is not available\n",
                         spec.strFormat.c_str());
        }
        if (fmt == nullptr) return false;
    }
    // Allocated here, not by avformat_open_input, so that the interrupt callback is in place
    // before the first connection attempt.
    AVFormatContext* ctx = FfmpegCapture().avformat_alloc_context();
    if (ctx == nullptr) return false;
    ctx->interrupt_callback.callback = &CCaptureSource::InterruptCallback;
    ctx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    for (const auto& kv : spec.options) av_dict_set(&opts, kv.first.c_str(), kv.second.c_str(), 0);
    SetDeadline(spec.dwOpenMs);
    int rc = FfmpegCapture().avformat_open_input(&ctx, spec.strUrl.c_str(), fmt, &opts);
    av_dict_free(&opts);
    const bool stopped = m_pStop && m_pStop->load();
    if (rc < 0) {
        // avformat_open_input freed the context.
        Fail("no answer within", spec.dwOpenMs, rc);
        if (!quiet && !stopped)
            std::fprintf(stderr, "Mevik: cannot open capture %s: %s\n", spec.strLogName.c_str(),
                         m_strFailure.c_str());
        m_llDeadlineUs = 0;
        return false;
    }
    // The member takes the context only now: after a failed open it would point to freed memory.
    m_pFormat = ctx;
    // Live inputs: keep probing short so that the first picture comes quickly.
    m_pFormat->max_analyze_duration = 2 * AV_TIME_BASE;
    // Probing waits for pictures: a server that plays but sends none is given up after the
    // picture limit.
    const uint32_t probeMs = spec.dwPictureMs != 0 ? spec.dwPictureMs : spec.dwOpenMs;
    // Probing gets a limit of its own: dwOpenMs 10000 and dwPictureMs 5000 allow 10 s to connect
    // and then 5 s more.
    SetDeadline(probeMs);
    rc = FfmpegCapture().avformat_find_stream_info(m_pFormat, nullptr);
    if (rc < 0) {
        Fail("no picture for", probeMs, rc);
        if (!quiet && !(m_pStop && m_pStop->load()))
            std::fprintf(stderr, "Mevik: cannot open capture %s: %s\n", spec.strLogName.c_str(),
                         m_strFailure.c_str());
        Close();
        return false;
    }
    const AVCodec* dec = nullptr;
    m_nStream = FfmpegCapture().av_find_best_stream(m_pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
    if (m_nStream < 0 || dec == nullptr) {
        if (!quiet)
            std::fprintf(stderr, "Mevik: capture %s has no video stream\n",
                     spec.strLogName.c_str());
        Close();
        return false;
    }
    m_pCodec = avcodec_alloc_context3(dec);
    if (m_pCodec == nullptr ||
        avcodec_parameters_to_context(m_pCodec, m_pFormat->streams[m_nStream]->codecpar) < 0) {
        Close();
        return false;
    }
    // Low delay and a single thread keep the decoder from holding pictures back; frame threading
    // would add about one picture of delay per extra thread.
    m_pCodec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_pCodec->thread_count = 1;
    if (avcodec_open2(m_pCodec, dec, nullptr) < 0) {
        Close();
        return false;
    }
    SetDeadline(m_dwPictureMs);
    return true;
}

// Asks the decoder for a picture before feeding it, since a packet may yield none or several;
// EAGAIN means it wants another packet. The deadline moves only when a picture comes out, so time
// the caller spends between two reads counts as well.
int CCaptureSource::ReadPicture(AVFrame* frame) {
    if (m_pFormat == nullptr || m_pCodec == nullptr || frame == nullptr) return -1;
    av_frame_unref(frame);
    CFfmpegLogScope scope(&m_log);
    for (;;) {
        if (m_pStop && m_pStop->load()) return 0;
        int rc = avcodec_receive_frame(m_pCodec, frame);
        if (rc == 0) {
            SetDeadline(m_dwPictureMs);
            return 1;
        }
        if (rc != AVERROR(EAGAIN)) {
            Fail("no picture for", m_dwPictureMs, rc);
            return -1;
        }
        // Packets that never decode (or other traffic) do not keep a source alive.
        if (InterruptCallback(this) != 0) {
            // The callback answers 1 for a stop and for a timeout alike; reading the flag again
            // tells 0 from -1.
            if (m_pStop && m_pStop->load()) return 0;
            Fail("no picture for", m_dwPictureMs, AVERROR_EXIT);
            return -1;
        }
        rc = FfmpegCapture().av_read_frame(m_pFormat, m_pPacket);
        if (rc < 0) {
            if (m_pStop && m_pStop->load()) return 0;
            if (rc == AVERROR(EAGAIN) && !m_bTimedOut) continue;
            Fail("no picture for", m_dwPictureMs, rc);
            return -1;
        }
        if (m_pPacket->stream_index == m_nStream) {
            rc = avcodec_send_packet(m_pCodec, m_pPacket);
            // A damaged packet (a camera's broken JPEG) is skipped; the next one decodes.
            (void)rc;
        }
        // Each successful read leaves a reference in the packet; it is released for skipped
        // streams too, so that one packet serves the whole loop.
        av_packet_unref(m_pPacket);
    }
}
