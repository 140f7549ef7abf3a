; Collection pauses: live data of live-mb megabytes in small objects
; (three-slot vectors, 40 bytes each with the slot that holds it, in rows of
; 1024 so that no one object is large), then steady allocation, one small
; vector per step, each replacing one of the live ones at a pseudo-random
; place, so that what is live stays the same. The time between two steps is
; taken at each; prints the longest and the 99th percentile, in
; microseconds. The harness puts (define live-mb N) first.
(define row 1024)
(define rows (quotient (quotient (* live-mb 1048576) 40) row))
(define count (* rows row))
(define live (make-vector rows #f))
(let fill ((r 0))
  (if (< r rows)
      (let ((v (make-vector row #f)))
        (vector-set! live r v)
        (let cells ((i 0))
          (if (< i row)
              (begin (vector-set! v i (vector r i i)) (cells (+ i 1)))))
        (fill (+ r 1)))))
; Enough steps to allocate twice what is live, so that every size collects.
(define steps (max 300000 (quotient (* live-mb 1048576) 16)))
(define limit 100000)  ; the histogram's microseconds; longer gaps go to its last bucket
(define histogram (make-vector (+ limit 1) 0))
(define (run)
  (let loop ((i 0) (x 12345) (previous (current-jiffy)) (longest 0))
    (if (= i steps)
        longest
        (let* ((next (modulo (+ (* x 1103515245) 12345) 2147483648))
               (slot (modulo (quotient next 65536) count)))
          (vector-set! (vector-ref live (quotient slot row)) (remainder slot row) (vector i next slot))
          (let* ((now (current-jiffy)) (gap (- now previous)) (bucket (min gap limit)))
            (vector-set! histogram bucket (+ (vector-ref histogram bucket) 1))
            (loop (+ i 1) next now (max longest gap)))))))
(define longest (run))
(define (percentile p)
  (let ((wanted (* steps p)))
    (let loop ((us 0) (seen 0))
      (let ((seen (+ seen (vector-ref histogram us))))
        (if (or (>= seen wanted) (= us limit)) us (loop (+ us 1) seen))))))
(display longest) (display " ") (display (percentile 99/100)) (newline)
