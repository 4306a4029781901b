/* libmodbus as a Modbus TCP test peer.
 *
 * Serves a register mapping on 127.0.0.1 and a free port, prints "PORT <n>" once it listens, and
 * serves one connection after another until it is terminated. Holding register i holds 100 + i,
 * input register i holds 5000 + i; 300 of each, 300 coils.
 */
#include <modbus.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

enum { table_size = 300 };

int main(void)
{
    signal(SIGPIPE, SIG_IGN);
    modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
    modbus_mapping_t *mapping = modbus_mapping_new(table_size, 0, table_size, table_size);
    if (context == NULL || mapping == NULL) {
        fprintf(stderr, "libmodbus set-up failed: %s\n", modbus_strerror(errno));
        return 1;
    }
    for (int i = 0; i < table_size; ++i) {
        mapping->tab_registers[i] = (uint16_t)(100 + i);
        mapping->tab_input_registers[i] = (uint16_t)(5000 + i);
    }

    const int listener = modbus_tcp_listen(context, 4);
    if (listener < 0) {
        fprintf(stderr, "listen failed: %s\n", modbus_strerror(errno));
        return 1;
    }
    struct sockaddr_in bound;
    socklen_t size = sizeof bound;
    if (getsockname(listener, (struct sockaddr *)&bound, &size) != 0) {
        perror("getsockname");
        return 1;
    }
    printf("PORT %d\n", ntohs(bound.sin_port));
    fflush(stdout);

    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        int listen_socket = listener;
        if (modbus_tcp_accept(context, &listen_socket) < 0)
            continue;
        for (;;) {
            const int length = modbus_receive(context, query);
            if (length > 0)
                modbus_reply(context, query, length, mapping);
            else if (length < 0)
                break;  /* the client went away */
        }
        close(modbus_get_socket(context));
        modbus_set_socket(context, -1);
    }
}
