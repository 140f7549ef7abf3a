;;; Plays the script runner's side of the event protocol against atsys.lsc
;;; and event.lsc, which are loaded before this file. client-walk records its
;;; points and returns false at once; a click is run-event followed by one
;;; continue-event per arrival until the event hands back false.
;;; Exits with 0 when every check holds, 1 otherwise.

(define walks '())
(define client-walk
  (lambda (x y)
    (set! walks (cons (list x y) walks))
    #f))

(define failures 0)
(define check
  (lambda (ok what)
    (if (not ok)
        (begin
          (set! failures (+ failures 1))
          (display "FAILED: ")
          (display what)
          (newline)))))

;; Runs one event to its end; the walks in order, or 'runaway.
(define click
  (lambda ()
    (set! walks '())
    (let loop ((kept (run-event event)) (arrivals 0))
      (cond ((not kept)
             (check (= arrivals (length walks))
                    "one arrival resumes each walk, and the last one ends the event")
             (reverse walks))
            ((> arrivals 100) 'runaway)
            (else
             (check (= (length walks) (+ arrivals 1))
                    "the event waits after each walk")
             (loop (continue-event kept #f) (+ arrivals 1)))))))

(define inside-field?
  (lambda (point)
    (let ((x (car point)) (y (cadr point)))
      (and (integer? x) (integer? y) (<= 0 x 592) (<= 0 y 432)))))

(define first-tour (click))
(define second-tour (click))
(define third-tour (click))
(define fourth-tour (click))

(check (equal? first-tour
               '((320 240) (100 380) (500 60) (560 400) (40 40)))
       "the first click walks the first tour in order")
(for-each
 (lambda (tour)
   (check (and (list? tour) (> (length tour) 2)) "a tour walks through several points")
   (if (list? tour)
       (check (let all ((points tour))
                (or (null? points) (and (inside-field? (car points)) (all (cdr points)))))
              "every point keeps the picture inside the field")))
 (list first-tour second-tour third-tour))
(check (not (equal? first-tour second-tour)) "the second click takes another tour")
(check (not (equal? second-tour third-tour)) "the third click takes another tour")
(check (equal? fourth-tour first-tour) "after the last tour the first comes again")

;; A click while an event waits: the runner keeps only the new event's rest,
;; which walks its own tour to the end.
(set! walks '())
(define abandoned (run-event event))
(check abandoned "an event waits after its first walk")
(set! walks '())
(define replacing (run-event event))
(define replaced-walks
  (let loop ((kept replacing) (n 0))
    (if (or (not kept) (> n 100))
        (reverse walks)
        (loop (continue-event kept #f) (+ n 1)))))
(check (equal? replaced-walks third-tour) "the replacing event walks the next tour whole")

;; An arrival after an event has ended resumes the kept false: nothing happens.
(set! walks '())
(check (not (continue-event #f #f)) "resuming an event that is over hands back false")
(check (null? walks) "resuming an event that is over walks nowhere")

(if (= failures 0)
    (begin (display "event protocol: all checks hold") (newline) (quit 0))
    (quit 1))
