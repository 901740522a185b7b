/* A sound card of a test's own on a PipeWire server: a sink node
 * (media.class Audio/Sink, 16-bit stereo at 44.1 kHz) that drives its graph
 * itself, one cycle whenever what it holds ahead of a pipe's reader (in the
 * pipe and not yet written to it) has fallen below CARD_DELAY_MS. Whoever
 * reads the pipe sets the card's pace: a reader that takes the pipe 2 %
 * faster than the system's clock makes a card whose clock runs 2 % fast, and
 * every stream that plays on the card is taken at that pace. The card tells
 * the graph that delay as its latency, as a card tells what its buffer
 * holds: what a stream's position says was played is what the reader took.
 *
 *   pipewire_card SOCKET NAME PIPE
 *
 * SOCKET: PipeWire's socket; NAME: the node's name; PIPE: a pipe (fifo)
 * opened for writing. Prints "ready" on its standard output once connected,
 * and runs until it is killed or the server goes away. */

#define _GNU_SOURCE

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/utils/result.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#define CARD_RATE 44100
#define CARD_CHANNELS 2
#define FRAME_BYTES (2 * CARD_CHANNELS)
#define STALLED_MS 200
/* What the card holds ahead of the reader when a cycle starts: enough for a
 * busy machine to hold the card up this long without the reader running
 * short. */
#define CARD_DELAY_MS 150
#define CARD_DELAY_BYTES (CARD_RATE * CARD_DELAY_MS / 1000 * FRAME_BYTES)
/* How often the card looks at what the reader has taken while it waits to
 * start a cycle. */
#define LOOK_MS 1

struct card {
    struct pw_main_loop* loop;
    struct pw_context* context;
    struct pw_core* core;
    struct spa_hook core_listener;
    struct pw_stream* stream;
    struct spa_hook stream_listener;
    struct spa_io_position* position;
    int pipe;
    struct spa_source* writable;
    struct spa_source* stalled;
    struct spa_source* look;
    /* What the graph handed over that the pipe has not yet taken. */
    char* pending;
    size_t pending_size;
    size_t pending_capacity;
    /* The graph's time: the ticks of the cycles driven so far. */
    uint64_t ticks;
    int streaming;
    int cycle_running;
};

static uint64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * SPA_NSEC_PER_SEC + (uint64_t)ts.tv_nsec;
}

static void watch_pipe(struct card* card, int on)
{
    pw_loop_update_io(pw_main_loop_get_loop(card->loop), card->writable, on ? SPA_IO_OUT : 0);
}

/* What the pipe holds that the reader has not taken. */
static size_t in_pipe(const struct card* card)
{
    int held = 0;
    if (ioctl(card->pipe, FIONREAD, &held) != 0 || held < 0)
        held = 0;
    return (size_t)held;
}

static void look_again(struct card* card, int on)
{
    struct timespec after = {0, on ? LOOK_MS * SPA_NSEC_PER_MSEC : 0};
    struct timespec every = {0, on ? LOOK_MS * SPA_NSEC_PER_MSEC : 0};
    pw_loop_update_timer(pw_main_loop_get_loop(card->loop), card->look, &after, &every, false);
}

/* Starts the next cycle of the graph: the card's clock, as the server reads
 * it, advanced by one quantum at this moment, behind it what the pipe and
 * the card still hold (its delay, as a card tells what its buffer holds). A
 * cycle the graph does not finish (a busy machine) holds the card no longer
 * than StalledMs. */
static void start_cycle(struct card* card)
{
    struct spa_io_clock* clock = &card->position->clock;
    if (clock->rate.denom == 0)
        clock->rate = SPA_FRACTION(1, 48000);
    if (clock->duration == 0)
        clock->duration = 1024;
    const uint64_t nsec = now_ns();
    const uint64_t behind = in_pipe(card) + card->pending_size;
    clock->nsec = nsec;
    clock->position = card->ticks;
    clock->delay = -(int64_t)(behind / FRAME_BYTES * clock->rate.denom / CARD_RATE);
    clock->rate_diff = 1.0;
    clock->next_nsec = nsec + clock->duration * SPA_NSEC_PER_SEC / clock->rate.denom;
    card->ticks += clock->duration;
    card->cycle_running = 1;
    struct timespec stalled = {0, STALLED_MS * SPA_NSEC_PER_MSEC};
    pw_loop_update_timer(pw_main_loop_get_loop(card->loop), card->stalled, &stalled, NULL, false);
    pw_stream_trigger_process(card->stream);
}

static void on_trigger_done(void* data)
{
    struct card* card = data;
    struct timespec off = {0, 0};
    pw_loop_update_timer(pw_main_loop_get_loop(card->loop), card->stalled, &off, NULL, false);
    card->cycle_running = 0;
    watch_pipe(card, 1);
}

static void on_stalled(void* data, uint64_t expirations)
{
    on_trigger_done(data);
}

static void start_cycle_when_due(struct card* card);

/* The pipe takes what it can; once it has taken everything, the next cycle
 * starts when it is due. */
static void on_writable(void* data, int fd, uint32_t mask)
{
    struct card* card = data;
    while (card->pending_size > 0) {
        const ssize_t n = write(card->pipe, card->pending, card->pending_size);
        if (n > 0) {
            memmove(card->pending, card->pending + n, card->pending_size - (size_t)n);
            card->pending_size -= (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        fprintf(stderr, "pipewire_card: the pipe refused: %s\n", strerror(errno));
        pw_main_loop_quit(card->loop);
        return;
    }
    watch_pipe(card, 0);
    start_cycle_when_due(card);
}

/* The next cycle starts once the card holds less than its delay ahead of
 * the reader; till then the card looks again every LOOK_MS. */
static void start_cycle_when_due(struct card* card)
{
    if (!card->streaming || !card->position || card->cycle_running || card->pending_size > 0) {
        look_again(card, 0);
        return;
    }
    if (in_pipe(card) >= CARD_DELAY_BYTES) {
        look_again(card, 1);
        return;
    }
    look_again(card, 0);
    start_cycle(card);
}

static void on_look(void* data, uint64_t expirations)
{
    start_cycle_when_due(data);
}

static void take(struct card* card, const void* bytes, size_t size)
{
    if (size == 0)
        return;
    if (card->pending_size + size > card->pending_capacity) {
        const size_t capacity = (card->pending_size + size) * 2;
        char* grown = realloc(card->pending, capacity);
        if (!grown) {
            pw_main_loop_quit(card->loop);
            return;
        }
        card->pending = grown;
        card->pending_capacity = capacity;
    }
    memcpy(card->pending + card->pending_size, bytes, size);
    card->pending_size += size;
}

static void on_process(void* data)
{
    struct card* card = data;
    struct pw_buffer* buffer;
    while ((buffer = pw_stream_dequeue_buffer(card->stream)) != NULL) {
        struct spa_data* d = &buffer->buffer->datas[0];
        if (d->data && d->chunk) {
            const uint32_t offset = SPA_MIN(d->chunk->offset, d->maxsize);
            const uint32_t size = SPA_MIN(d->chunk->size, d->maxsize - offset);
            take(card, SPA_PTROFF(d->data, offset, void), size);
        }
        pw_stream_queue_buffer(card->stream, buffer);
    }
}

static void on_io_changed(void* data, uint32_t id, void* area, uint32_t size)
{
    struct card* card = data;
    if (id == SPA_IO_Position)
        card->position = area;
}

static void on_state_changed(void* data, enum pw_stream_state old, enum pw_stream_state state, const char* error)
{
    struct card* card = data;
    card->streaming = state == PW_STREAM_STATE_STREAMING;
    if (state == PW_STREAM_STATE_ERROR) {
        fprintf(stderr, "pipewire_card: %s\n", error ? error : "the stream failed");
        pw_main_loop_quit(card->loop);
        return;
    }
    if (state == PW_STREAM_STATE_PAUSED && old < PW_STREAM_STATE_PAUSED) {
        printf("ready\n");
        fflush(stdout);
    }
    if (card->streaming) {
        /* A card that starts takes no burst of the graph's sound: it holds
         * its delay of silence first. */
        const int room = CARD_DELAY_BYTES - (int)in_pipe(card) - (int)card->pending_size;
        if (room > 0) {
            char* silence = calloc((size_t)room, 1);
            if (silence) {
                take(card, silence, (size_t)room / FRAME_BYTES * FRAME_BYTES);
                free(silence);
            }
        }
        watch_pipe(card, 1);
    }
}

static const struct pw_stream_events stream_events = {
    PW_VERSION_STREAM_EVENTS,
    .state_changed = on_state_changed,
    .io_changed = on_io_changed,
    .process = on_process,
    .trigger_done = on_trigger_done,
};

static void on_core_error(void* data, uint32_t id, int seq, int res, const char* message)
{
    struct card* card = data;
    if (id == PW_ID_CORE) {
        fprintf(stderr, "pipewire_card: the server: %s\n", message);
        pw_main_loop_quit(card->loop);
    }
}

static const struct pw_core_events core_events = {
    PW_VERSION_CORE_EVENTS,
    .error = on_core_error,
};

static void on_signal(void* data, int number)
{
    struct card* card = data;
    pw_main_loop_quit(card->loop);
}

int main(int argc, char* argv[])
{
    if (argc != 4) {
        fprintf(stderr, "usage: pipewire_card SOCKET NAME PIPE\n");
        return 2;
    }
    /* A card's clock does not wait for a busy machine: the card runs ahead
     * of the machine's work where the system lets it. */
    const struct sched_param real_time = {.sched_priority = 1};
    sched_setscheduler(0, SCHED_FIFO, &real_time);
    struct card card = {0};
    card.pipe = open(argv[3], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (card.pipe < 0) {
        fprintf(stderr, "pipewire_card: %s: %s\n", argv[3], strerror(errno));
        return 1;
    }
    pw_init(&argc, &argv);
    card.loop = pw_main_loop_new(NULL);
    struct pw_loop* loop = pw_main_loop_get_loop(card.loop);
    pw_loop_add_signal(loop, SIGINT, on_signal, &card);
    pw_loop_add_signal(loop, SIGTERM, on_signal, &card);
    card.writable = pw_loop_add_io(loop, card.pipe, 0, false, on_writable, &card);
    card.stalled = pw_loop_add_timer(loop, on_stalled, &card);
    card.look = pw_loop_add_timer(loop, on_look, &card);
    card.context = pw_context_new(loop, NULL, 0);
    card.core = pw_context_connect(card.context, pw_properties_new(PW_KEY_REMOTE_NAME, argv[1], NULL), 0);
    if (!card.core) {
        fprintf(stderr, "pipewire_card: no server at %s\n", argv[1]);
        return 1;
    }
    pw_core_add_listener(card.core, &card.core_listener, &core_events, &card);

    /* A sink of the session's, which the session manager links the players'
     * streams to and makes the default when told; it drives whatever is
     * linked to it (node.driver, a driver's priority of a sound card's). */
    struct pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_CLASS,
                          "Audio/Sink", PW_KEY_NODE_NAME, argv[2], PW_KEY_NODE_DESCRIPTION, argv[2],
                          PW_KEY_PRIORITY_DRIVER, "1000", PW_KEY_PRIORITY_SESSION, "1000", NULL);
    card.stream = pw_stream_new(card.core, argv[2], props);
    pw_stream_add_listener(card.stream, &card.stream_listener, &stream_events, &card);

    /* The card's latency: a sample the graph hands over is taken by the
     * reader that long after (the delay less half of what the reader takes
     * between two looks of the card, on average). */
    uint8_t latency_built[256];
    struct spa_pod_builder latency_builder = SPA_POD_BUILDER_INIT(latency_built, sizeof(latency_built));
    const int64_t latency_ns = (int64_t)CARD_DELAY_MS * SPA_NSEC_PER_MSEC - LOOK_MS * SPA_NSEC_PER_MSEC / 2;
    struct spa_latency_info latency =
        SPA_LATENCY_INFO(SPA_DIRECTION_INPUT, .min_ns = latency_ns, .max_ns = latency_ns);

    uint8_t built[1024];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(built, sizeof(built));
    struct spa_audio_info_raw info = {
        .format = SPA_AUDIO_FORMAT_S16_LE,
        .rate = CARD_RATE,
        .channels = CARD_CHANNELS,
        .position = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR},
    };
    const struct spa_pod* params[2] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info),
                                       spa_latency_build(&latency_builder, SPA_PARAM_Latency, &latency)};
    const int res = pw_stream_connect(card.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                                      PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS, params, 2);
    if (res < 0) {
        fprintf(stderr, "pipewire_card: %s\n", spa_strerror(res));
        return 1;
    }
    pw_main_loop_run(card.loop);

    pw_stream_destroy(card.stream);
    pw_core_disconnect(card.core);
    pw_context_destroy(card.context);
    pw_main_loop_destroy(card.loop);
    pw_deinit();
    free(card.pending);
    close(card.pipe);
    return 0;
}
