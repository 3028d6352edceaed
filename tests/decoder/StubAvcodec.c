/* A stand-in for libavcodec.so.59 that a decoder plug-in must refuse to bind. Built twice:
 * without the decode functions (send packet, receive frame), and with every function but an
 * older major version. Only the version function may ever be called. */

unsigned avcodec_version(void) { return (unsigned)STUB_MAJOR << 16 | 37u << 8 | 100u; }

void* av_packet_alloc(void) { return 0; }
void av_packet_free(void* p) { (void)p; }
void* av_parser_init(int id) { (void)id; return 0; }
void av_parser_close(void* p) { (void)p; }
int av_parser_parse2(void) { return -1; }
const void* avcodec_find_decoder(int id) { (void)id; return 0; }
void* avcodec_alloc_context3(const void* c) { (void)c; return 0; }
int avcodec_open2(void) { return -1; }
void avcodec_free_context(void* p) { (void)p; }

#if STUB_HAS_DECODE
int avcodec_send_packet(void) { return -1; }
int avcodec_receive_frame(void) { return -1; }
#endif
